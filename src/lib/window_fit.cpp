#include "lib/window_fit.h"

#include <algorithm>

namespace vm {

namespace {
constexpr double kScaleFloor = 0.5;
constexpr double kMarginWidth = 24;
constexpr double kMarginHeight = 88;
constexpr double kMinBoxWidth = 1024;
constexpr double kMinBoxHeight = 640;

double floored_scale(double scale) { return std::max(scale, kScaleFloor); }
}  // namespace

LogicalSize working_box(const FitInput& in) {
  double scale = floored_scale(in.scale);
  return {std::max(in.monitor_width / scale - kMarginWidth, kMinBoxWidth),
          std::max(in.monitor_height / scale - kMarginHeight, kMinBoxHeight)};
}

std::optional<LogicalSize> fit_main_window_size(const FitInput& in) {
  double scale = floored_scale(in.scale);
  LogicalSize box = working_box(in);
  double width = in.outer_width / scale, height = in.outer_height / scale;
  if (width <= box.width && height <= box.height) return std::nullopt;
  return LogicalSize{std::min(width, box.width), std::min(height, box.height)};
}

}  // namespace vm
