// The Databento gateway's control lines and the authentication exchange: any
// lines must give fields, a step of the exchange or its error.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "databento_live/control_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto fresh = [] { return vm::db::AuthExchange("db-0123456789abcdefghijklmnopqrs", "GLBX.MDP3", 30); };
  vm::db::AuthExchange exchange = fresh();
  while (!text.empty()) {
    auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    auto fields = vm::db::parse_control_line(line);
    (void)vm::db::control_value(fields, "cram");
    (void)vm::db::control_value(fields, "success");
    (void)vm::db::holds_control_separator(line);
    if (!exchange.finished()) {
      auto step = exchange.on_line(line);
      if (step.kind == vm::db::AuthExchange::Step::Kind::failed) exchange = fresh();
    }
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return 0;
}
