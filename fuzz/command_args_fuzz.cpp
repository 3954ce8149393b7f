// A page's call after the bridge has read its JSON: every command's argument
// decoder, the window options and the gateway address must take any value
// or refuse it with one sentence, never crash. The input is the call text
// ({"cmd": ..., "args": {...}}), read as the bridge reads it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "chart_feed/command_args.h"
#include "core/command_args.h"
#include "core/owner_subs.h"
#include "databento/command_args.h"
#include "databento_live/command_args.h"
#include "iqfeed/command_args.h"
#include "lib/app_context.h"
#include "lib/call_text.h"
#include "lib/shell_commands.h"
#include "rithmic_live/command_args.h"
#include "rithmic_live/wss_address.h"

namespace {

using nlohmann::json;

template <auto Decode>
void decode(std::string_view command, const json& args, const std::vector<std::string>& repeated) {
  vm::ArgReader reader(command, args, &repeated);
  auto got = Decode(reader);
  if (!got && got.error().empty()) std::abort();
}

void check_address(std::string_view url) {
  auto parsed = vm::parse_wss_address(url);
  if (parsed.address.has_value() == parsed.error.has_value()) std::abort();
  if (parsed.address && (parsed.address->host.empty() || parsed.address->port == 0 || parsed.address->target.empty() ||
                         parsed.address->target.front() != '/'))
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  check_address(text);
  auto call = vm::read_call_text(text);
  if (!call || !call->value.is_object()) return 0;
  json args = json::object();
  if (auto it = call->value.find("args"); it != call->value.end() && it->is_object()) args = *it;
  const std::vector<std::string> repeated = vm::pointers_under(call->repeated_keys, "/args");
  std::string name = "fuzz";
  if (auto it = call->value.find("cmd"); it != call->value.end() && it->is_string()) name = it->get<std::string>();

  decode<vm::decode_ib_connect>(name, args, repeated);
  decode<vm::decode_ib_bars>(name, args, repeated);
  decode<vm::decode_ib_contract>(name, args, repeated);
  decode<vm::decode_ib_release>(name, args, repeated);
  decode<vm::decode_ib_bars_range>(name, args, repeated);
  decode<vm::decode_ib_bars_daily>(name, args, repeated);
  decode<vm::decode_ib_symbol>(name, args, repeated);
  decode<vm::decode_ib_doctor>(name, args, repeated);
  decode<vm::decode_databento_fetch>(name, args, repeated);
  decode<vm::decode_db_live_start>(name, args, repeated);
  decode<vm::decode_db_live_subscribe>(name, args, repeated);
  decode<vm::decode_iqfeed_history>(name, args, repeated);
  decode<vm::decode_rth_live_start>(name, args, repeated);
  decode<vm::decode_rth_live_subscribe>(name, args, repeated);
  decode<vm::decode_rth_symbol>(name, args, repeated);
  decode<vm::decode_rth_list_systems>(name, args, repeated);
  decode<vm::decode_rth_history>(name, args, repeated);
  decode<vm::decode_owner_args>(name, args, repeated);
  decode<vm::decode_open_link>(name, args, repeated);
  decode<vm::decode_sync_view_menu>(name, args, repeated);

  // A window asked for by the page: the record itself or under "options".
  (void)vm::parse_window_options(args);
  if (auto it = args.find("options"); it != args.end()) (void)vm::parse_window_options(*it);
  // Every text argument as a gateway address, as rth_live_start and rth_list_systems take `url`.
  for (const auto& [key, value] : args.items())
    if (value.is_string()) check_address(value.get_ref<const std::string&>());
  return 0;
}
