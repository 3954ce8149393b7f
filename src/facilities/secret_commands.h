#pragma once
// The secret facility as the front end calls it: "plugin:secret|" + command.
//
//   get    {name}          -> the text, or null when none is saved
//   set    {name, value}   -> null            (value: a non-empty text)
//   delete {name}          -> null
//
// Only the names in front_end_secret_names() are reachable from a page; keys
// the native side keeps for itself are not.
//
// Calls block (the keyring is reached over D-Bus and may ask the user to
// unlock it): run them on a worker thread, never on the GTK thread.

#include <nlohmann/json.hpp>
#include <span>
#include <string_view>

#include "core/command_context.h"
#include "facilities/secret_store.h"

namespace vm {

// The user's Databento API key.
inline constexpr std::string_view kDatabentoKeySecret = "databento-api-key";

std::span<const std::string_view> front_end_secret_names();

Answer handle_secret_command(SecretStore& store, std::string_view command, const nlohmann::json& args);

}  // namespace vm
