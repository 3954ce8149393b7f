#include "lib/program_handle.h"

#include <mutex>

namespace vm {

void ProgramHandle::emit(std::string_view event, const nlohmann::ordered_json& payload) {
  std::shared_lock lock(mu_);
  if (windows_) windows_->emit(event, payload);
}

void ProgramHandle::emit_to(std::string_view label, std::string_view event, const nlohmann::ordered_json& payload) {
  std::shared_lock lock(mu_);
  if (windows_) windows_->emit_to(label, event, payload);
}

void ProgramHandle::attach_windows(EventSink* windows) {
  std::unique_lock lock(mu_);
  windows_ = windows;
}

}  // namespace vm
