// A scenario for the tests and fixture pages of game plans (not used by the
// program): a manual long draft on 2026-01-06 triggered by a cross above the
// VAH, with no invalidation or targets, laid under the fields given.

import type { GamePlan } from "./gamePlans";

export function testPlan(over: Partial<GamePlan> = {}): GamePlan {
  return {
    id: "bp:1:1",
    day: "2026-01-06",
    symbol: "@ES#",
    title: "",
    direction: "long",
    trigger: [{ kind: "cross", dir: "above", level: { kind: "handle", handle: "vah" } }],
    invalidation: [],
    targets: [],
    note: "",
    source: "manual",
    state: "draft",
    stateAt: {},
    runtime: { levels: {}, latched: {}, holdSince: {} },
    ...over,
  };
}
