#pragma once
// An application handle for command tests: settings given by the test, events dropped.

#include <nlohmann/json.hpp>

#include "core/app_handle.h"

namespace vm::test {

class TestApp : public AppHandle {
 public:
  explicit TestApp(nlohmann::json settings = nlohmann::json::object()) : settings_(std::move(settings)) {}
  EventSink& events() override { return sink_; }
  std::filesystem::path config_dir() const override { return {}; }
  const nlohmann::json& settings() const override { return settings_; }
  nlohmann::json& mutable_settings() { return settings_; }

 private:
  struct NullSink : EventSink {
    void emit(std::string_view, const nlohmann::ordered_json&) override {}
    void emit_to(std::string_view, std::string_view, const nlohmann::ordered_json&) override {}
  };
  NullSink sink_;
  nlohmann::json settings_;
};

}  // namespace vm::test
