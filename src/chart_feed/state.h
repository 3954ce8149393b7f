#pragma once
// Managed state of the Interactive Brokers feed: the TWS connection, bar feeds and tick streams.

namespace vm {

struct ChartFeedState {};

}  // namespace vm
