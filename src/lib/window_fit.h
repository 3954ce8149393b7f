#pragma once
// Fitting the main window into a working box of its monitor.

#include <optional>

namespace vm {

struct FitInput {
  double monitor_width = 0, monitor_height = 0;  // full monitor size, physical pixels
  double scale = 1;                              // the monitor's scale factor
  double outer_width = 0, outer_height = 0;      // window frame included, physical pixels
};

struct LogicalSize {
  double width = 0, height = 0;
  bool operator==(const LogicalSize&) const = default;
};

// The working box: max(monitor ÷ scale − 24, 1024) × max(monitor ÷ scale − 88, 640),
// with the scale at least 0.5.
LogicalSize working_box(const FitInput& in);

// The logical size to resize to (then centre), or null when the window fits.
std::optional<LogicalSize> fit_main_window_size(const FitInput& in);

}  // namespace vm
