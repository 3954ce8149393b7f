/*
 * Answers the page's get, set and delete calls for saved secrets. The command is checked first,
 * then the name against a fixed list, and the store is reached only when both pass, so a new
 * secret must join that list before a page can use it. Errors from the argument reader and the
 * store are passed on as the answer.
 */
#include "facilities/secret_commands.h"

#include <algorithm>
#include <array>
#include <string>

#include "core/command_args.h"

namespace vm {

using nlohmann::json;

std::span<const std::string_view> front_end_secret_names() {
  // Static, because the returned span still points into this array after the call ends.
  static constexpr std::array<std::string_view, 1> names{kDatabentoKeySecret};
  return names;
}

Answer handle_secret_command(SecretStore& store, std::string_view command, const json& args) {
  std::string full = "plugin:secret|" + std::string(command);
  if (command != "get" && command != "set" && command != "delete") return fail("Command " + full + " not found");
  ArgReader r(full, args);
  auto name = r.text("name");
  if (!name) return std::move(name).take_error();
  auto names = front_end_secret_names();
  if (std::find(names.begin(), names.end(), *name) == names.end()) {
    return fail("That secret is not one the front end may use.");
  }
  if (command == "get") {
    auto text = store.get_text(*name);
    if (!text) return std::move(text).take_error();
    return *text ? json(**text) : json(nullptr);
  }
  if (command == "set") {
    // The argument reader never repeats a value in its error texts.
    auto value = r.text("value");
    if (!value) return std::move(value).take_error();
    auto saved = store.set_text(*name, *value);
    // Wiped before the result is looked at, so this copy is overwritten when saving fails too.
    wipe_memory(value->data(), value->size());
    if (!saved) return std::move(saved).take_error();
    return json(nullptr);
  }
  // Whether a secret existed is dropped: deleting a missing name answers null as well.
  auto removed = store.remove(*name);
  if (!removed) return std::move(removed).take_error();
  return json(nullptr);
}

}  // namespace vm
