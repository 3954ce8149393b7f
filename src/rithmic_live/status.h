#pragma once
// The live status answer of the Rithmic feed.

#include "core/command_context.h"
#include "rithmic_live/records.h"
#include "rithmic_live/state.h"

namespace vm {

// The status of a session: counters and flags from `status`, the sum and
// latest of its subscriptions from `subs` (the two locks taken one after the
// other). A finished task shows `running` and `connected` false.
RthLiveStatus rth_status_snapshot(const RthShared& shared, const TaskHandle<void>& task);

// The status while no session is held: everything false, empty or 0.
RthLiveStatus rth_empty_status();

// The command answer for a status, or the JSON writer's error text.
Answer live_status_answer(const RthLiveStatus& status);

}  // namespace vm
