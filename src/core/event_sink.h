#pragma once
// Where feed tasks and the shell send events for the windows. emit never blocks
// the caller: a sink hands the payload to the window thread and returns.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace vm {

class EventSink {
 public:
  virtual ~EventSink() = default;
  // To every window that listens to the event.
  virtual void emit(std::string_view event, const nlohmann::ordered_json& payload) = 0;
  // To the one window with this label.
  virtual void emit_to(std::string_view label, std::string_view event, const nlohmann::ordered_json& payload) = 0;
};

// Event names may hold only ASCII letters, digits, '-', '/', ':' and '_'.
bool is_valid_event_name(std::string_view name);

}  // namespace vm
