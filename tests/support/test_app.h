#pragma once
// An application handle for command and feed tests: settings and a
// configuration folder given by the test, events kept in memory.

#include <filesystem>
#include <nlohmann/json.hpp>

#include "core/app_handle.h"
#include "support/memory_event_sink.h"

namespace vm::test {

class TestApp : public AppHandle {
 public:
  explicit TestApp(nlohmann::json settings = nlohmann::json::object(), std::filesystem::path config_dir = {})
      : settings_(settings.is_null() ? nlohmann::json::object() : std::move(settings)),
        config_dir_(std::move(config_dir)) {}
  // A folder is the second argument: JSON would take a path as a text setting.
  explicit TestApp(const std::filesystem::path&) = delete;
  EventSink& events() override { return sink; }
  std::filesystem::path config_dir() const override { return config_dir_; }
  const nlohmann::json& settings() const override { return settings_; }
  nlohmann::json& mutable_settings() { return settings_; }

  MemoryEventSink sink;

 private:
  nlohmann::json settings_;
  std::filesystem::path config_dir_;
};

}  // namespace vm::test
