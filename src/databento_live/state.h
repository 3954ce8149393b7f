#pragma once
// Managed state of the Databento live feed: holds the running live session, if any.

namespace vm {

struct DbLiveState {};

}  // namespace vm
