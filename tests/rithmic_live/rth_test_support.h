#pragma once
// Fakes for the Rithmic feed tests: an application handle with a memory
// event sink and a private temporary configuration folder.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "core/app_handle.h"
#include "runtime/event_sinks.h"

namespace vm::testing {

class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() / ("vm-rth-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    // The error code overload keeps a failed removal from throwing out of the destructor, which
    // would end the test process.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class FakeApp final : public AppHandle {
 public:
  explicit FakeApp(std::filesystem::path config = {}, nlohmann::json settings = nlohmann::json::object())
      : config_(std::move(config)), settings_(std::move(settings)) {}
  EventSink& events() override { return sink; }
  std::filesystem::path config_dir() const override { return config_; }
  const nlohmann::json& settings() const override { return settings_; }

  MemoryEventSink sink;

 private:
  std::filesystem::path config_;
  nlohmann::json settings_;
};

}  // namespace vm::testing
