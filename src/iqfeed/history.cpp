// Placeholder body until the IQFeed history client is built.
#include "iqfeed/history.h"

namespace vm {

Answer iqfeed_history(CommandContext, IqfeedHistoryArgs) { return fail("IQFeed history is not available in this build."); }

}  // namespace vm
