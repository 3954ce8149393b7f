// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { createFeedServices } from "./feed-services";

describe("feed services", () => {
  it("start once, in order, and hand the other windows' notices on", () => {
    const seen: string[] = [];
    const target = new EventTarget() as unknown as Window;
    const start = createFeedServices({
      onFeedPresence: () => (seen.push("order"), () => true),
      onRawFeedStatus: () => (seen.push("streaming"), () => true),
      trackFeedOrder: () => undefined,
      syncFeedStreaming: () => undefined,
      target,
      handleRemoteStop: (t) => seen.push(`stop ${t}`),
      handleRemoteUp: (t) => seen.push(`up ${t}`),
      startFeedStatusPoll: () => seen.push("poll"),
      refreshDatabentoKeySaved: async () => seen.push("key"),
      decideLaunch: async () => seen.push("launch"),
    });
    start();
    start();
    expect(seen).toEqual(["order", "streaming", "poll", "key", "launch"]);
    seen.length = 0;
    const storage = (key: string | null, newValue: string | null) =>
      target.dispatchEvent(new StorageEvent("storage", { key, newValue }));
    storage("tp:feeds:stop", '{"feed":"ib"}');
    storage("tp:feeds:up", '{"feed":"databento"}');
    storage("tp:feeds:stop", null);
    storage("tp:feeds", "{}");
    storage(null, null);
    expect(seen).toEqual(['stop {"feed":"ib"}', 'up {"feed":"databento"}']);
  });
});
