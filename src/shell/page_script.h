#pragma once
// Runs a script in a window's page as the body of an async function (its
// promises are awaited) and hands on the JSON text it returns, parsed, or the
// page's error. For the desktop check and the bridge benchmark. GTK thread only.

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "core/result.h"

namespace vm {

// `args` (an a{sv} dictionary or null) become variables of the script.
inline void run_page_script(WebKitWebView* view, const std::string& body, GVariant* args,
                            std::function<void(Result<nlohmann::json>)> then) {
  using Then = std::function<void(Result<nlohmann::json>)>;
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, args, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Then> then(static_cast<Then*>(data));
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (!value) {
          std::string msg = error ? error->message : "the script failed";
          if (error) g_error_free(error);
          return (*then)(fail(msg));
        }
        char* text = jsc_value_to_string(value);
        nlohmann::json parsed = nlohmann::json::parse(text ? text : "null", nullptr, false);
        g_free(text);
        g_object_unref(value);
        (*then)(std::move(parsed));
      },
      new Then(std::move(then)));
}

}  // namespace vm
