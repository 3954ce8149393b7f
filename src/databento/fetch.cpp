// Placeholder body until the Databento historical pass-through is built.
#include "databento/fetch.h"

namespace vm {

boost::asio::awaitable<Answer> databento_fetch(CommandContext, DatabentoFetchArgs) {
  co_return fail("Databento historical data is not available in this build.");
}

}  // namespace vm
