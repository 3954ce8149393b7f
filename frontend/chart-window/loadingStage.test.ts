import { describe, expect, it } from "vitest";
import { loadingStageText, type LoadingProgress } from "./loadingStage";

describe("loadingStageText", () => {
  it.each<[LoadingProgress, string]>([
    [{ stage: "check" }, "Checking for new days (free)..."],
    [{ stage: "update", done: 3, total: 9 }, "Updating stored days: 3 of 9..."],
    [{ stage: "update" }, "Updating stored days: 0 of 0..."],
    [{ stage: "load" }, "Loading your stored days..."],
    [{ stage: "catchup" }, "Catching up to live..."],
    [{ stage: "ib" }, "Connecting to IB Gateway and loading the last 10 days..."],
    [{ stage: "history", root: "ES", done: 3, total: 10 }, "ES history: 3 of 10 days"],
    [
      { stage: "history", root: "ES", done: 3, total: 10, leftMs: 20_000 },
      "ES history: 3 of 10 days, under a minute left",
    ],
    [{ stage: "history", root: "NQ", done: 1, total: 4, leftMs: 125_000 }, "NQ history: 1 of 4 days, about 2 min left"],
  ])("%j", (progress, want) => expect(loadingStageText(progress)).toBe(want));
});
