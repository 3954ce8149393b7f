#pragma once
// Managed state of the Rithmic feed: holds the running live session, if any.

namespace vm {

struct RthLiveState {};

}  // namespace vm
