#pragma once
// What a command body gets besides its decoded arguments.

#include <string>

#include "core/app_handle.h"
#include "core/managed_states.h"

namespace vm {

struct CommandContext {
  AppHandle* app = nullptr;
  ManagedStates* states = nullptr;
  std::string window;  // label of the calling window
};

}  // namespace vm

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace vm {
// A command's one answer: a JSON value, or one plain English sentence. Ordered,
// so records go out with their keys in the order they were written.
using Answer = Result<nlohmann::ordered_json>;
}  // namespace vm
