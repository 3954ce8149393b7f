#pragma once
// Every window's position, size and flags, kept in ".window-state.json" in the
// configuration folder and restored when a window with the same label opens.

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "core/result.h"

namespace vm {

struct WindowStateRecord {
  int x = 0, y = 0;
  int width = 0, height = 0;
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;
  bool operator==(const WindowStateRecord&) const = default;
};

using WindowStates = std::map<std::string, WindowStateRecord, std::less<>>;

inline constexpr const char* kWindowStateFile = ".window-state.json";

// A missing file is an empty map; a damaged one is an error (the caller starts
// from defaults and overwrites it at the next save). Entries with a size that is
// not above zero are skipped.
Result<WindowStates> parse_window_states(std::string_view text);
std::string serialize_window_states(const WindowStates& states);

Result<WindowStates> load_window_states(const std::filesystem::path& config_dir);
// Written to a temporary file with a unique name, synced, and renamed over the
// old one (core/durable_file.h): a crash leaves the old file or the new, whole.
Status save_window_states(const std::filesystem::path& config_dir, const WindowStates& states);

// What a restore applies: a window is never restored hidden, since a saved
// hidden state would leave the user with no window to get back to.
WindowStateRecord restorable(WindowStateRecord saved);

}  // namespace vm
