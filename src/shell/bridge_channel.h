#pragma once
// Pieces of the command bridge shared by its two channels: the script-message
// handler (small calls and answers) and the program's scheme (large ones).

#include <webkit2/webkit2.h>

#include <cstddef>
#include <initializer_list>
#include <string>
#include <utility>

#include "core/command_context.h"

namespace vm {

// The call a page makes for one part of an answer kept for it:
// {"cmd": kKeptPartCommand, "args": {"kept": <n>, "part": <k>}}; the reply is
// that part of the reply text as it is.
inline constexpr const char* kKeptPartCommand = "vm:kept-part";

// Calls and answers up to this size go through the script-message channel;
// larger ones are parsed off the window thread and travel in parts.
inline constexpr std::size_t kInlineBytes = 256 * 1024;
// The size of the parts of a kept answer.
inline constexpr std::size_t kKeptPartBytes = 256 * 1024;

// Answers a request of the program's scheme with `bytes` (taken over) as a
// page or resource of `content_type`, with the headers given besides.
void finish_with_bytes(WebKitURISchemeRequest* request, GBytes* bytes, const std::string& content_type,
                       std::initializer_list<std::pair<const char*, const char*>> headers);

// The reply text of one answer: {"ok":true,"value":...} or {"ok":false,"error":...}.
// Made wherever the answer is, never copying the value: it is written out once.
std::string reply_text(const Answer& answer);

}  // namespace vm
