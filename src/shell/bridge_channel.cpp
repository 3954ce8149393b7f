#include "shell/bridge_channel.h"

#include <libsoup/soup.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "lib/page_rules.h"
#include "shell/shell_app.h"

namespace vm {

using nlohmann::json;

std::string reply_text(const Answer& answer) {
  // Invalid UTF-8 from a peer must not make the reply itself fail.
  constexpr auto kReplace = nlohmann::ordered_json::error_handler_t::replace;
  if (!answer.ok())
    return nlohmann::ordered_json{{"ok", false}, {"error", answer.error()}}.dump(-1, ' ', false, kReplace);
  std::string text = "{\"ok\":true,\"value\":";
  text += answer.value().dump(-1, ' ', false, kReplace);
  text += '}';
  return text;
}

namespace {

// A large call comes in at most this many parts and bytes.
constexpr unsigned long long kMaxCallParts = 4096;
constexpr std::size_t kMaxCallBytes = std::size_t{1} << 30;
// Answers kept, and large calls coming in, for one window at most.
constexpr std::size_t kKeptPerWindow = 8;
constexpr std::size_t kUploadsPerWindow = 4;

void finish_error(WebKitURISchemeRequest* request, GIOErrorEnum code, const char* why) {
  GError* err = g_error_new_literal(G_IO_ERROR, code, why);
  webkit_uri_scheme_request_finish_error(request, err);
  g_error_free(err);
}

// Answers a request with `text` as JSON, handing the string itself to WebKit.
void finish_json(WebKitURISchemeRequest* request, std::shared_ptr<std::string> text) {
  auto* owned = new std::shared_ptr<std::string>(std::move(text));
  GBytes* bytes =
      g_bytes_new_with_free_func((*owned)->data(), (*owned)->size(),
                                 [](gpointer p) { delete static_cast<std::shared_ptr<std::string>*>(p); }, owned);
  finish_with_bytes(request, bytes, "application/json; charset=utf-8", {{"Cache-Control", "no-store"}});
}

// A request body read to its end, off the window thread: reading it copies
// it (WebKit's body stream is read in place otherwise, on the thread that
// asks). Its last reference goes back on the window thread, where WebKit's
// own objects live.
std::string read_body(ShellApp& app, GInputStream* in) {
  std::string text;
  std::vector<char> chunk(4u << 20);
  for (;;) {
    gssize n = g_input_stream_read(in, chunk.data(), chunk.size(), nullptr, nullptr);
    if (n <= 0) break;  // the end, or a body cut short: a text that does not parse
    text.append(chunk.data(), static_cast<std::size_t>(n));
  }
  app.post([in] { g_object_unref(in); });
  return text;
}

}  // namespace

void finish_with_bytes(WebKitURISchemeRequest* request, GBytes* bytes, const std::string& content_type,
                       std::initializer_list<std::pair<const char*, const char*>> headers) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : headers) soup_message_headers_append(h, name, value);
  soup_message_headers_append(h, "Content-Type", content_type.c_str());
  soup_message_headers_append(h, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response, h);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

std::string ShellApp::keep_body(const ShellWindow& window, std::string text) {
  const std::uint64_t id = next_body_++;
  KeptBody kept{window.serial, window.page_serial, std::make_shared<std::string>(std::move(text)), {0}};
  const std::string& t = *kept.text;
  for (std::size_t at = kKeptPartBytes; at < t.size(); at += kKeptPartBytes) {
    // A part ends before a UTF-8 continuation byte, never inside a character.
    std::size_t cut = at;
    while (cut > kept.cuts.back() + 1 && (static_cast<unsigned char>(t[cut]) & 0xC0) == 0x80) --cut;
    kept.cuts.push_back(cut);
    at = cut;
  }
  kept.cuts.push_back(t.size());
  const std::size_t parts = kept.cuts.size() - 1;
  // A page takes its answers at once; one it never took is dropped once the
  // window has many more waiting (the oldest first).
  std::vector<std::uint64_t> waiting;
  for (const auto& [other, body] : kept_bodies_)
    if (body.window_serial == window.serial) waiting.push_back(other);
  for (std::size_t i = 0; i + kKeptPerWindow <= waiting.size(); ++i) kept_bodies_.erase(waiting[i]);
  kept_bodies_[id] = std::move(kept);
  return nlohmann::ordered_json{{"ok", true}, {"kept", id}, {"parts", parts}}.dump();
}

void ShellApp::serve_kept_part(ShellWindow& window, const json& args, JSCValue* message,
                               WebKitScriptMessageReply* reply) {
  const auto id = args.is_object() ? args.value("kept", std::uint64_t{0}) : 0;
  const auto part = args.is_object() ? args.value("part", std::size_t{0}) : 0;
  auto it = kept_bodies_.find(id);
  if (it == kept_bodies_.end() || it->second.window_serial != window.serial ||
      it->second.page_serial != window.page_serial || part + 1 >= it->second.cuts.size()) {
    webkit_script_message_reply_return_error_message(reply, "That answer is not kept for this page.");
    return;
  }
  const KeptBody& kept = it->second;
  // The part is handed to JavaScriptCore straight from the kept text.
  GBytes* bytes = g_bytes_new_static(kept.text->data() + kept.cuts[part], kept.cuts[part + 1] - kept.cuts[part]);
  JSCValue* value = jsc_value_new_string_from_bytes(jsc_value_get_context(message), bytes);
  g_bytes_unref(bytes);
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
  if (part + 2 == kept.cuts.size()) kept_bodies_.erase(it);  // the last part: served once
}

void ShellApp::drop_bodies(std::uint64_t window_serial) {
  std::erase_if(kept_bodies_, [&](const auto& kv) { return kv.second.window_serial == window_serial; });
  std::erase_if(uploads_, [&](const auto& kv) { return kv.first.first == window_serial; });
}

void ShellApp::serve_bridge(WebKitURISchemeRequest* request, const std::string& path) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  ShellWindow* window = nullptr;
  for (auto& w : windows_)
    if (view && w->view == view) window = w.get();
  // Only the program's own pages, each for itself.
  const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
  if (!window || window->foreign_page_for_check || !uri || !is_app_page(uri))
    return finish_error(request, G_IO_ERROR_PERMISSION_DENIED, "Calls are accepted only from the program's own pages.");

  // "/__vm/call/<call>/<part>/<parts>": one part of a large call's text. The
  // page sends the parts one after the other; each comes through the window
  // thread as a message of its own, so none holds it for long. A part is
  // answered at once, the last one with the call's answer.
  unsigned long long call = 0, part = 0, parts = 0;
  char tail = 0;
  if (std::sscanf(path.c_str(), "/__vm/call/%llu/%llu/%llu%c", &call, &part, &parts, &tail) != 3 || parts == 0 ||
      part >= parts || parts > kMaxCallParts)
    return finish_error(request, G_IO_ERROR_NOT_FOUND, "The page is not part of the program.");
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  if (!method || std::string_view(method) != "POST" || !body) {
    if (body) g_object_unref(body);
    return finish_error(request, G_IO_ERROR_INVALID_ARGUMENT, "A call is sent as the body of a POST.");
  }
  g_object_ref(request);
  // The answer goes back in the response, made on the answering thread.
  Responder respond = [this, request](Answer answer) {
    auto text = std::make_shared<std::string>(reply_text(answer));
    post([request, text] {
      finish_json(request, text);
      g_object_unref(request);
    });
  };
  const auto key = std::make_pair(window->serial, static_cast<std::uint64_t>(call));
  auto it = uploads_.find(key);
  if (part == 0 && it == uploads_.end()) {
    // Calls the page gave up on part way make room for a new one, the oldest first.
    std::size_t open = 0;
    for (const auto& [k, up] : uploads_) open += k.first == window->serial ? 1 : 0;
    for (auto old = uploads_.begin(); old != uploads_.end() && open >= kUploadsPerWindow;) {
      if (old->first.first == window->serial && !old->second.reading) {
        old = uploads_.erase(old);
        --open;
      } else {
        ++old;
      }
    }
    it = uploads_.emplace(key, Upload{window->page_serial, 0, parts, std::make_shared<std::string>(), false}).first;
  }
  if (it == uploads_.end() || it->second.page_serial != window->page_serial || it->second.next_part != part ||
      it->second.parts != parts || it->second.reading) {
    g_object_unref(body);
    if (it != uploads_.end()) uploads_.erase(it);
    return respond(fail("The parts of a large call came out of order; send it again."));
  }
  it->second.reading = true;
  const bool last = part + 1 == parts;
  // Read (and, with the last part, parsed) on a pool thread; the window
  // thread gets the parsed call.
  run_on_pool([this, key, body, last, text = it->second.text, respond]() mutable {
    text->append(read_body(*this, body));
    if (text->size() > kMaxCallBytes) {
      post([this, key] { uploads_.erase(key); });
      return respond(fail("The call is too large."));
    }
    if (!last) {
      return post([this, key, respond] {
        auto up = uploads_.find(key);
        if (up == uploads_.end()) return respond(fail("The window is closing."));
        up->second.reading = false;
        ++up->second.next_part;
        respond(nlohmann::ordered_json(nullptr));
      });
    }
    auto parsed = read_call_text(*text);
    std::string().swap(*text);
    post([this, key, parsed = std::move(parsed), respond]() mutable {
      uploads_.erase(key);
      ShellWindow* w = find_window_by_serial(key.first);
      if (!w) return respond(fail("The window is closing."));
      route_call(*w, std::move(parsed), std::move(respond));
    });
  });
}

}  // namespace vm
