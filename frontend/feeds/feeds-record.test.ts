// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  announceFeedStop,
  announceFeedUp,
  feedStopKey,
  feedUpKey,
  feedsKey,
  normalizeFeeds,
  onFeedStop,
  patchFeeds,
  readFeedNotice,
  readFeeds,
} from "./feeds-record";

const store = (data: unknown) => localStorage.setItem(feedsKey, JSON.stringify({ v: 1, data }));

function countEvents(name: string) {
  let n = 0;
  const h = () => (n += 1);
  window.addEventListener(name, h);
  return { count: () => n, stop: () => window.removeEventListener(name, h) };
}

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

describe("normalisation", () => {
  it.each<[string, unknown, unknown]>([
    [
      "drops what is not a feed, a boolean or a known field",
      {
        auto: { ib: "yes", databento: true },
        order: ["rithmic", "x", "rithmic", "ib"],
        ibEndpoint: "  4002  ",
        extra: 1,
      },
      { auto: { databento: true }, order: ["rithmic", "ib"], ibEndpoint: "4002" },
    ],
    ["keeps the first 120 characters of an endpoint", { ibEndpoint: "h".repeat(130) }, { ibEndpoint: "h".repeat(120) }],
    ["drops an endpoint of blanks, an empty auto and order", { ibEndpoint: "   ", auto: { x: true }, order: [] }, {}],
    ["keeps onboarded only as a boolean", { onboarded: "true" }, {}],
    ["reads a value that is not an object as empty", ["ib"], {}],
  ])("%s", (_name, value, record) => {
    expect(normalizeFeeds(value)).toEqual(record);
  });

  it("reads the stored envelope, and an unreadable or bare one as the empty record", () => {
    store({ auto: { ib: true }, onboarded: true });
    expect(readFeeds()).toEqual({ auto: { ib: true }, onboarded: true });
    localStorage.setItem(feedsKey, "{nope");
    expect(readFeeds()).toEqual({});
    localStorage.setItem(feedsKey, JSON.stringify({ auto: { ib: true } }));
    expect(readFeeds()).toEqual({});
  });

  it("answers the identical object until the stored text changes", () => {
    store({ order: ["ib"] });
    const first = readFeeds();
    expect(readFeeds()).toBe(first);
    store({ order: ["ib"] });
    expect(readFeeds()).toBe(first); // same text written again
    store({ order: ["databento"] });
    expect(readFeeds()).not.toBe(first);
  });
});

describe("patchFeeds", () => {
  it("merges auto entry by entry and announces the change in this window", () => {
    store({ auto: { databento: false } });
    const events = countEvents("vm-feeds");
    expect(patchFeeds({ auto: { ib: true } })).toEqual({ auto: { ib: true, databento: false } });
    expect(events.count()).toBe(1);
    events.stop();
  });

  it("writes nothing and fires nothing when the value is already stored", () => {
    store({ auto: { ib: true }, order: ["ib"] });
    const text = localStorage.getItem(feedsKey);
    const events = countEvents("vm-feeds");
    const set = vi.spyOn(Storage.prototype, "setItem");
    patchFeeds({ auto: { ib: true }, order: ["ib"] });
    expect(set).not.toHaveBeenCalled();
    expect(localStorage.getItem(feedsKey)).toBe(text);
    expect(events.count()).toBe(0);
    events.stop();
  });

  it("clears the endpoint for automatic detection and normalises what it writes", () => {
    store({ ibEndpoint: "gw:4001" });
    expect(patchFeeds({ ibEndpoint: undefined, order: ["ib", "ib", "rithmic"] })).toEqual({ order: ["ib", "rithmic"] });
  });

  it("leaves the record and fires nothing when the write fails", () => {
    store({ onboarded: false });
    const events = countEvents("vm-feeds");
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    expect(patchFeeds({ onboarded: true })).toEqual({ onboarded: false });
    expect(events.count()).toBe(0);
    events.stop();
  });
});

describe("notices", () => {
  it("tells this window at once and writes a new notice text even for the same feed twice", () => {
    const seen: string[] = [];
    const off = onFeedStop((f) => seen.push(f));
    announceFeedStop("rithmic", 1_000);
    const first = localStorage.getItem(feedStopKey);
    announceFeedStop("rithmic", 1_000);
    const second = localStorage.getItem(feedStopKey);
    window.dispatchEvent(new CustomEvent("vm-feed-stop", { detail: { feed: "x" } }));
    off();
    expect(seen).toEqual(["rithmic", "rithmic"]);
    expect(second).not.toBe(first);
    const a = readFeedNotice(first)!;
    const b = readFeedNotice(second)!;
    expect([a.feed, a.at, a.from, b.n - a.n]).toEqual(["rithmic", 1_000, "main", 1]);
  });

  it("writes up notices with their own counter and no same-window event", () => {
    const events = countEvents("vm-feed-stop");
    announceFeedUp("ib", 5);
    announceFeedUp("ib", 5);
    expect(readFeedNotice(localStorage.getItem(feedUpKey))).toMatchObject({ feed: "ib", n: 2 });
    expect(events.count()).toBe(0);
    events.stop();
  });

  it("ignores notices that are not JSON or name no feed", () => {
    expect(readFeedNotice("{")).toBeNull();
    expect(readFeedNotice('{"feed":"iqfeed"}')).toBeNull();
    expect(readFeedNotice(null)).toBeNull();
  });
});
