#pragma once
// What commands and feed tasks get of the application besides their managed
// state: the event sink, the configuration folder and the settings.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "core/event_sink.h"

namespace vm {

class AppHandle {
 public:
  virtual ~AppHandle() = default;
  virtual EventSink& events() = 0;
  // The application configuration folder (named after the identifier).
  virtual std::filesystem::path config_dir() const = 0;
  // Settings: addresses, ports and keys that are not code. Read a key with its
  // default, e.g. settings().value("iqfeedPort", 9100).
  virtual const nlohmann::json& settings() const = 0;
};

}  // namespace vm
