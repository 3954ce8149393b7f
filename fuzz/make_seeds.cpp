// Writes the seed corpora of the fuzz targets, from the same builders the
// local fakes use for their traffic, so the fuzzers start from messages the
// gateways really send. Run by hand; the output is committed:
//   cmake --build build --target make_seeds && build/fuzz/make_seeds fuzz/corpus
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "chart_feed/tws_fake.h"
#include "databento_live/control_lines.h"
#include "databento_live/dbn_support.h"
#include "facilities/secret_list.h"
#include "lib/window_state.h"
#include "rithmic_live/gateway_fake.h"
#include "rithmic_live/stored_login.h"
#include "updater/signing_support.h"

namespace {

namespace fs = std::filesystem;
namespace dbt = vm::db::testing;
namespace rf = vm::testing::fake_msg;
using vm::test::FakeFields;

// Set once at the top of main. Every write resolves its target folder beneath it, so it must hold
// the output folder before the first seed goes out.
fs::path root;
int written = 0;

// A seed with the same name is overwritten, so a rerun refreshes the corpus in place, but a file
// whose name is no longer produced here stays until someone deletes it. Binary mode keeps NUL and
// newline bytes as they are.
void write(const std::string& target, const std::string& name, const std::string& bytes) {
  fs::create_directories(root / target);
  std::ofstream(root / target / name, std::ios::binary) << bytes;
  ++written;
}

std::string as_text(const dbt::Bytes& b) { return std::string(b.begin(), b.end()); }

// The fields of a TWS message as the TWS targets read them: a server-version
// byte, then the fields joined by NUL.
std::string tws_fields(int version, const FakeFields& f) {
  // The version is stored as its distance from 100 so that it fits one byte: 187 becomes 87 and
  // 100 becomes 0. fuzz_tws_fields starts at the second byte, so this one never ends up in a
  // field.
  std::string out(1, static_cast<char>(version - 100));
  // NUL goes between fields and not after the last, because fuzz_tws_fields pushes whatever
  // remains at the end as one more field; a trailing NUL would add an empty one. The NUL is built
  // by count since a "\0" literal would convert to an empty string.
  for (std::size_t i = 0; i < f.size(); ++i) out += (i ? std::string(1, '\0') : std::string()) + f[i];
  return out;
}

// Puts a four-byte length, high byte first, ahead of the payload. The length leaves out its own
// four bytes: a payload of 300 bytes starts with 00 00 01 2C.
std::string rp_frame(const std::string& payload) {
  const auto n = static_cast<std::uint32_t>(payload.size());
  return std::string{static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                     static_cast<char>(n)} +
         payload;
}

}  // namespace

int main(int argc, char** argv) {
  // The default is relative to the working directory, so without an argument the program has to be
  // started from the top of the source tree.
  root = argc > 1 ? argv[1] : "fuzz/corpus";
  // TWS: frames as the fake sends them, and single messages.
  const vm::test::FakeBar bar{"1704205800", "4750", "4751.5", "4749.75", "4750.25", "12"};
  // The same bar is given twice, so the history holds a repeated time. The update and the error
  // below reuse request id 3 and so refer to this same request.
  const FakeFields history = vm::test::fake_historical_data("3", {bar, bar});
  const FakeFields update = vm::test::fake_historical_update("3", bar);
  const FakeFields head = vm::test::fake_head_timestamp("4", "1104537600");
  const FakeFields price = vm::test::fake_tick_price("5", 4, "4750.25", "3");
  const FakeFields size = vm::test::fake_tick_size("5", 5, "7");
  const FakeFields error =
      vm::test::fake_error("3", 162, "Historical Market Data Service error message:HMDS query returned no data");
  const FakeFields hello = {"187", "20240102 09:30:00 EST"};
  write("tws_frames", "stream",
        std::string(1, '\x07') + vm::test::fake_frame(hello) + vm::test::fake_frame(history) +
            vm::test::fake_frame(error));
  int i = 0;
  // The numbers follow the order of this list, message-0 for the history up to message-6 for the
  // hello. Inserting an entry in the middle shifts the contents of every later file.
  for (const auto* f : {&history, &update, &head, &price, &size, &error, &hello})
    write("tws_messages", "message-" + std::to_string(i++), tws_fields(187, *f));
  // Only the lead byte differs from the error seed above (65 instead of 87); the fields are the
  // same.
  write("tws_messages", "error-at-165", tws_fields(165, error));
  write("tws_messages", "error-escaped",
        tws_fields(187, vm::test::fake_error("3", 200, "Pas de r\\u00e9ponse \\ud83d\\ude00 \\ud83d")));
  vm::test::FakeContractDetails details;
  // The version goes both to the builder and into the lead byte, so the fields and the version
  // announced for them agree.
  for (int version : {100, 163, 176, 187})
    write("tws_contract_details", "details-" + std::to_string(version),
          tws_fields(version, vm::test::fake_contract_data(version, "9", details)));

  // Databento: the DBN stream after the start, plain and compressed, and the control lines.
  const dbt::Bytes records = dbt::concat(
      {dbt::dbn_metadata(2), dbt::symbol_mapping_record(2, 11, "ESZ6"),
       dbt::trade_record(
           {.instrument_id = 11, .ts_event = 1700000000123456789ull, .price = 4512250000000, .size = 2, .side = 'B'}),
       dbt::error_record(2, "Replay start is not supported"), dbt::system_record(2, "Finished replay", 3)});
  // The mapping and the trade both use instrument 11, which ties the trade to ESZ6. Its price is
  // in units of one billionth, so 4512250000000 is 4512.25.
  write("dbn_records", "v2", std::string(1, '\x10') + as_text(records));
  write(
      "dbn_records", "v3",
      std::string(1, '\x00') + as_text(dbt::concat({dbt::dbn_metadata(3), dbt::symbol_mapping_record(3, 1, "NQZ6")})));
  // Only the stream is compressed; the lead byte stays outside the zstd frame.
  write("dbn_records", "zstd", std::string(1, '\x20') + as_text(dbt::zstd_compress(records)));
  // The target cuts this at each newline and feeds the lines in order to one exchange, so
  // greeting, challenge and result must keep this sequence.
  write("databento_control", "accepted",
        "lsg_version=0.0.0\ncram=abcdefghijklmnopqrstuvwxyz012345\nsuccess=1|session_id=1000\n");
  write("databento_control", "refused", "lsg_version=0.0.0\ncram=x\nsuccess=0|error=Authentication failed.\n");
  // Built by the functions of control_lines.h itself, so a change to the line format reaches this
  // seed on the next run.
  write("databento_control", "subscription",
        vm::db::subscription_line("ESZ6", vm::db::EpochNanos{1700000000123456789}) + vm::db::start_session_line());

  // IQFeed lines in both layouts.
  write("iqfeed_lines", "bar", "TP,2024-01-02 09:31:00,10.25,9.00,9.50,10.00,9999,250,x");
  // No newline at the end: the target passes its whole input to read_history_line as a single
  // line.
  write("iqfeed_lines", "bar-lh", "TP,LH,2024-01-02 09:31:00,10.25,9.00,9.50,10.00,9999,250,17,");
  write("iqfeed_lines", "end", "TP,!ENDMSG!,");
  write("iqfeed_lines", "no-data", "TP,E,!NO_DATA!,");
  write("iqfeed_lines", "error", "E,Invalid symbol.,");

  // R|Protocol: frames of what the gateway fake sends.
  std::string frames(1, '\x05');
  // Several kinds of message go back to back after one lead byte, each with its own length prefix.
  for (const auto& m : {rf::last_trade("ESZ6", "CME", 4750.25, 3, 1700000000, 250000, 1), rf::forced_logout(),
                        rf::reject("7", {"3", "bad symbol"}), rf::tick_row("8", {1700000000}, {0}, 4750.25, 5, 2, 3),
                        rf::bar_row("9", 1700000040, 4750, 4751, 4749.5, 4750.25, 120, 60, 60),
                        rf::replay_end(true, "8", {"7", "no data"})})
    frames += rp_frame(m);
  write("rprotocol", "frames", frames);
  // The bare payload, with neither lead byte nor length prefix.
  write("rprotocol", "last-trade", rf::last_trade("ESZ6", "CME", 4750.25, 3, 1700000000, 250000, 1));

  // The saved login: its record, and the envelope sealed with the target's fixed key.
  vm::StoredLogin login{1, "alice", "hunter2", "Rithmic Paper Trading", "wss://rprotocol.example:443"};
  const std::string record = vm::stored_login_json(login).value();
  write("stored_login", "record", record);
  unsigned char raw[vm::LoginKey::kSize];
  // Byte k of the key is simply k. The pattern has to stay equal to the target's key, or the
  // sealed seed no longer matches it.
  for (std::size_t k = 0; k < sizeof raw; ++k) raw[k] = static_cast<unsigned char>(k);
  vm::LoginKey key(std::span<const unsigned char, vm::LoginKey::kSize>(raw, sizeof raw));
  auto box = vm::seal_login_box(key, vm::kLoginBoxTag, record);
  write("stored_login", "sealed", std::string(box.begin(), box.end()));

  // The window-state file, the secrets list, lossy text and calls of a page.
  vm::WindowStates states;
  // The values are matched by position, so reordering the neighbouring flags in the type would
  // change these seeds without a compile error.
  states["main"] = {10, 20, 1480, 920, false, true, true, false};
  states["chart-2"] = {0, 0, 800, 600, true, true, true, false};
  write("window_state", "two-windows", vm::serialize_window_states(states));
  vm::SecretList secrets;
  std::string value = "db-89s9vCvwDDKPdQJ5Pb30Fyj9mNUM6";
  secrets["databento-api-key"] = vm::SecretBytes(value.begin(), value.end());
  secrets["rithmic-login-key"] = vm::SecretBytes(32, 7);
  auto list = vm::encode_secret_list(secrets);
  write("secret_list", "two-secrets", std::string(list.begin(), list.end()));
  write("utf8_lossy", "body", "{\"dataset\":\"GLBX.MDP3\",\"start\":\"2024-01-02\"}");
  // Mixes a valid two-byte and a valid four-byte sequence with a three-byte one cut short and two
  // bytes that UTF-8 never uses. The space after \xFE also ends the hex escape, which would
  // otherwise swallow the "e" of "end".
  write("utf8_lossy", "broken", std::string("caf\xC3\xA9 \xE2\x82 \xF0\x9F\x98\x80 \xFF\xFE end"));
  write("call_text", "ping", R"({"cmd":"ping"})");
  write("call_text", "iqfeed",
        R"({"cmd":"iqfeed_history","args":{"req":{"symbol":"@ES#","intervalSeconds":60,"days":6}}})");
  // The key b repeats inside an object within an array, so finding it takes a walk through both
  // kinds of nesting.
  write("call_text", "repeated", R"({"cmd":"x","args":{"a":[1,{"b":2,"b":3}],"s":"\ud83d\ude00"}})");
  // The target runs every decoder on the same args and uses cmd only as the name given to them, so
  // each seed here reaches all decoders. The url text is also tried as a gateway address.
  write("command_args", "rth-live-start",
        R"({"cmd":"rth_live_start","args":{"symbol":"ESZ6","exchange":"CME","storeKey":"ES:202612","generation":3,)"
        R"("owner":"chart-2/t1","user":"alice","password":"hunter2","systemName":"Rithmic Paper Trading",)"
        R"("url":"wss://rprotocol.example:443/ws","remember":true}})");
  // Carries arguments of several commands at once, which is useful because all decoders see them.
  // The padded lower-case symbol and the negative endMs are deliberate odd values.
  write("command_args", "ib-bars",
        R"({"cmd":"ib_bars","args":{"symbol":" es ","exchange":"CME","contractMonth":"202612","days":5,)"
        R"("sinceMs":1798848000000,"endMs":-1,"years":2,"host":"127.0.0.1","port":4002,"clientId":7,)"
        R"("ports":[4001,4002,7496,7497]}})");
  write("command_args", "db-live-start",
        R"({"cmd":"db_live_start","args":{"key":"db-key","dataset":"GLBX.MDP3","symbol":"ESZ6","storeKey":"ES:202612",)"
        R"("generation":1,"replayStartMs":1798848000000,"heartbeatSecs":30,"owner":"main"}})");
  // symbols appears twice as pairs in an array, which is not a repeated JSON key; the next seed,
  // with days given twice in one object, is.
  write("command_args", "databento-fetch",
        R"({"cmd":"databento_fetch","args":{"method":"POST","path":"timeseries.get_range",)"
        R"("params":[["dataset","GLBX.MDP3"],["symbols","ES.c.0"],["symbols","NQ.c.0"]],"key":" db-key "}})");
  write("command_args", "iqfeed-record-twice",
        R"({"cmd":"iqfeed_history","args":{"req":{"symbol":"@ES#","intervalSeconds":60,"days":6,"days":7}}})");
  // The record comes as an array instead of an object, and its last number is the largest 32-bit
  // unsigned value.
  write("command_args", "iqfeed-array", R"({"cmd":"iqfeed_history","args":{"req":["@ES#",60,4294967295]}})");
  write("command_args", "window",
        R"({"cmd":"plugin:webview|create_webview_window","args":{"label":"chart-3","options":{"label":"chart-3",)"
        R"("url":"index.html?view=grid","title":"Vellamont","width":1200,"height":800,"minWidth":720,)"
        R"("minHeight":640,"x":10.5,"y":null,"resizable":true,"center":false,"theme":"Dark"}}})");
  write("command_args", "shell",
        R"({"cmd":"sync_view_menu","args":{"view":"grid","railShown":false,"insightsOpen":true,"target":"help"}})");
  // Not JSON: the target checks the raw input as an address before it tries to read a call from
  // it.
  write("command_args", "address", "wss://[::1]:9000/path?x=1#frag");

  // The updater: a manifest whose download is signed, with the key, the
  // signature file and the signed bytes after it; versions line by line.
  const std::string installer = "#!/bin/sh\necho installing\n";
  // Stops inside the open signature string. The signed seeds append the signature, the closing
  // quote and three braces, for the platform, the platforms and the manifest.
  const std::string offer =
      R"({"version":"0.3.0","notes":"Faster charts.","pub_date":"2026-10-05T12:00:00Z","platforms":)"
      R"({"linux-x86_64":{"url":"https://updates.example/v.bin","signature":")";
  if (vm::test::minisign_available()) {
    auto folder = fs::temp_directory_path() / "vm-make-seeds";
    fs::create_directories(folder);
    auto key = vm::test::make_signing_key(folder, "seed");
    // The signature is made over this file while the seed carries the string, so the two must hold
    // the same bytes.
    vm::test::write_text(folder / "installer", installer);
    const std::string key_file = vm::test::read_text(key.public_file);
    for (bool legacy : {false, true}) {
      const std::string sig = vm::test::sign_file(key, folder / "installer", legacy);
      // The parts are separated by NUL: manifest, key file, signature file, installer. The
      // manifest holds the whole signature file in base64, the third part the same text
      // undecorated.
      write("update_files", legacy ? "signed-legacy" : "signed",
            offer + vm::test::base64(sig) + "\"}}}" + std::string(1, '\0') + key_file + std::string(1, '\0') + sig +
                std::string(1, '\0') + installer);
    }
    // The leading NUL leaves the manifest part empty, so the key stays in second place as in the
    // signed seeds.
    write("update_files", "key-base64", std::string(1, '\0') + key.public_base64);
    fs::remove_all(folder);
  } else {
    // Not an error: the run goes on and still returns 0, with three fewer seeds in the final
    // count.
    std::cerr << "minisign is not installed: the signed update seeds are left as they are\n";
  }
  write("update_files", "older", R"({"version":"0.2.8","platforms":{}})");
  // Pairs that plain text comparison gets wrong or that need the pre-release rules: 0.2.10 is
  // newer than 0.2.9, and alpha.1 ranks below alpha.beta.
  write("update_files", "versions", "0.2.9-alpha.1+build.7\n0.2.9-alpha.beta\n0.2.10\n1.0.0-rc.1\n");
  std::cout << "wrote " << written << " seeds under " << root << "\n";
  return 0;
}
