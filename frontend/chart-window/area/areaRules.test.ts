import { describe, expect, it } from "vitest";
import {
  chartMenuPlace,
  dismissNotice,
  firstDroppedFile,
  loadingNoticeOf,
  noDismissals,
  rangeResetDue,
  resetZoomDropsRange,
  type NoticeInputs,
} from "./areaRules";

describe("the chart context menu", () => {
  it.each([
    ["in the middle", 300, 200, { left: 300, top: 200 }],
    ["at the bottom-right corner", 1280, 800, { left: 1048, top: 610 }],
    ["at the top-left corner", 0, 0, { left: 4, top: 4 }],
  ])("opens inside the window %s", (_, x, y, place) => {
    expect(chartMenuPlace(x, y, 1280, 800)).toEqual(place);
  });
});

const quiet: NoticeInputs = {
  tick: { progress: null, starts: 0 },
  history: { running: false, root: "ES", done: 0, total: 0, leftMs: null, loads: 0 },
  ib: { connecting: false, connects: 0, hint: null, probeTitle: null, failed: false, failureTitle: null },
};
const withIb = (ib: Partial<NoticeInputs["ib"]>): NoticeInputs => ({ ...quiet, ib: { ...quiet.ib, ...ib } });

describe("loading notices", () => {
  it.each<[string, NoticeInputs, string | null, string | undefined]>([
    ["nothing running", quiet, null, undefined],
    [
      "the tick feed's progress before a history load",
      { ...quiet, tick: { progress: { stage: "load" }, starts: 1 }, history: { ...quiet.history, running: true } },
      "tick",
      undefined,
    ],
    [
      "a history load, with Stop",
      { ...quiet, history: { ...quiet.history, running: true, total: 5 } },
      "history",
      "Stop",
    ],
    ["IB connecting without a hint", withIb({ connecting: true }), "connecting", undefined],
    [
      "the hint wins over connecting",
      withIb({ connecting: true, hint: "Start IB Gateway." }),
      "hint",
      "Open Connection Doctor",
    ],
    ["a failed connect", withIb({ failed: true, failureTitle: "IB Gateway refused" }), "failure", "Open Connections"],
    ["a failed connect outside the desktop shell", withIb({ failed: true }), null, undefined],
  ])("%s", (_, input, id, action) => {
    const n = loadingNoticeOf(input, noDismissals);
    expect(n?.id ?? null).toBe(id);
    expect(n?.action).toBe(action);
  });

  it("tells the probe's verdict on the hint once a probe exists", () => {
    const n = loadingNoticeOf(
      withIb({ hint: "Start IB Gateway.", probeTitle: "Nothing listens on 4002" }),
      noDismissals,
    );
    expect(n?.notice).toBe("Nothing listens on 4002.");
    expect(loadingNoticeOf(withIb({ hint: "Start IB Gateway." }), noDismissals)?.notice).toBe("Start IB Gateway.");
  });

  it("a dismissal lasts until its operation starts again", () => {
    const loading: NoticeInputs = { ...quiet, history: { ...quiet.history, running: true, loads: 3 } };
    const d = dismissNotice(noDismissals, "history", loading);
    expect(loadingNoticeOf(loading, d)).toBeNull();
    expect(loadingNoticeOf({ ...loading, history: { ...loading.history, loads: 4 } }, d)?.id).toBe("history");

    const connecting = withIb({ connecting: true, connects: 2 });
    const c = dismissNotice(noDismissals, "connecting", connecting);
    expect(loadingNoticeOf(connecting, c)).toBeNull();
    expect(loadingNoticeOf(withIb({ connecting: true, connects: 3 }), c)?.id).toBe("connecting");

    const tick: NoticeInputs = { ...quiet, tick: { progress: { stage: "catchup" }, starts: 7 } };
    // A hidden tick notice lets the next rule match.
    const t = dismissNotice(noDismissals, "tick", tick);
    expect(loadingNoticeOf(tick, t)).toBeNull();
    expect(loadingNoticeOf({ ...tick, history: { ...quiet.history, running: true } }, t)?.id).toBe("history");
    expect(loadingNoticeOf({ ...tick, tick: { ...tick.tick, starts: 8 } }, t)?.id).toBe("tick");
  });
});

describe("the explicit price range", () => {
  const keys = { view: "multi", dataset: {}, focusIndex: 3, showComposite: false };
  it.each([
    ["the view", { view: "composite" }],
    ["the dataset", { dataset: {} }],
    ["the focus index", { focusIndex: 2 }],
    ["showComposite", { showComposite: true }],
  ])("is dropped when %s changes", (_, change) => {
    expect(rangeResetDue(keys, { ...keys, ...change })).toBe(true);
  });
  it("is kept when none of them changes", () => {
    expect(rangeResetDue(keys, { ...keys })).toBe(false);
  });
  it("is dropped by reset-zoom only outside the composite view and without day groups", () => {
    expect(resetZoomDropsRange("multi", 0)).toBe(true);
    expect(resetZoomDropsRange("multi", 3)).toBe(false);
    expect(resetZoomDropsRange("composite", 0)).toBe(false);
  });
});

describe("dropped files", () => {
  it("imports only the first", () => {
    expect(firstDroppedFile(["a.csv", "b.csv"])).toBe("a.csv");
    expect(firstDroppedFile([])).toBeNull();
    expect(firstDroppedFile(null)).toBeNull();
  });
});
