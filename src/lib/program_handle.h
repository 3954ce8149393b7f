#pragma once
// What commands and feed tasks hold of the program: the configuration folder,
// the settings and the event sink. It outlives the windows: feed tasks that
// are still winding down at exit emit into nothing once the shell has
// detached its windows, instead of into a shell that is gone.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <shared_mutex>

#include "core/app_handle.h"
#include "core/event_sink.h"

namespace vm {

class ProgramHandle final : public AppHandle, public EventSink {
 public:
  ProgramHandle(std::filesystem::path config_dir, nlohmann::json settings)
      : config_dir_(std::move(config_dir)), settings_(std::move(settings)) {}

  EventSink& events() override { return *this; }
  std::filesystem::path config_dir() const override { return config_dir_; }
  const nlohmann::json& settings() const override { return settings_; }

  // Forwarded to the windows while they are attached; dropped afterwards.
  void emit(std::string_view event, const nlohmann::ordered_json& payload) override;
  void emit_to(std::string_view label, std::string_view event, const nlohmann::ordered_json& payload) override;

  // The windows' sink, or nullptr to detach them. Returns once no emit still
  // uses the sink it replaces.
  void attach_windows(EventSink* windows);

 private:
  std::filesystem::path config_dir_;
  nlohmann::json settings_;
  std::shared_mutex mu_;
  EventSink* windows_ = nullptr;
};

}  // namespace vm
