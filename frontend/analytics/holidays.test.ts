import { describe, expect, it } from "vitest";
import { holidayOn, marketClosure } from "./holidays";

const edt = (local: string) => Date.parse(`${local}:00-04:00`);
const est = (local: string) => Date.parse(`${local}:00-05:00`);

const WEEKEND = "Markets are closed for the weekend. No live data until Sunday 6:00 PM ET. Your stored days are shown.";
const PAUSE = "Markets are on the daily break (5:00 to 6:00 PM ET). Live data returns when trading does.";

describe("marketClosure", () => {
  it.each([
    ["Friday 16:59 trades", edt("2026-06-19T16:59"), null, null],
    ["Friday 17:00 is the weekend", edt("2026-06-19T17:00"), "Market closed (weekend)", WEEKEND],
    ["Saturday noon", edt("2026-06-20T12:00"), "Market closed (weekend)", WEEKEND],
    ["Sunday 17:59", edt("2026-06-21T17:59"), "Market closed (weekend)", WEEKEND],
    ["Sunday 18:00 trades", edt("2026-06-21T18:00"), null, null],
    ["Monday 17:30 is the daily pause", edt("2026-06-22T17:30"), "Market closed (daily pause)", PAUSE],
    ["Monday 18:00 trades", edt("2026-06-22T18:00"), null, null],
    ["Labor Day 12:59 trades", edt("2026-09-07T12:59"), null, null],
    [
      "Labor Day 13:00",
      edt("2026-09-07T13:00"),
      "Market closed early (Labor Day)",
      "Futures closed early for Labor Day. Trading reopens tonight at 6:00 PM ET, the start of Tuesday's session. Your stored days are shown.",
    ],
    [
      "Thanksgiving 14:00",
      est("2026-11-26T14:00"),
      "Market closed early (Thanksgiving)",
      "Futures closed early for Thanksgiving. Trading reopens tonight at 6:00 PM ET, the start of Friday's session. Your stored days are shown.",
    ],
    ["Thanksgiving 18:00 trades", est("2026-11-26T18:00"), null, null],
    ["Thanksgiving Friday 13:14 trades", est("2026-11-27T13:14"), null, null],
    [
      "Christmas Eve 13:20",
      est("2026-12-24T13:20"),
      "Market closed early (Christmas Eve)",
      "Futures closed early for Christmas Eve. Trading reopens Sunday at 6:00 PM ET, the start of Monday's session. Your stored days are shown.",
    ],
    [
      "Christmas Eve 17:30 (today's holiday before tomorrow's)",
      est("2026-12-24T17:30"),
      "Market closed early (Christmas Eve)",
      "Futures closed early for Christmas Eve. Trading reopens Sunday at 6:00 PM ET, the start of Monday's session. Your stored days are shown.",
    ],
    [
      "Christmas Eve 18:00 announces Christmas Day",
      est("2026-12-24T18:00"),
      "Market closed (Christmas Day)",
      "Futures are closed for Christmas Day. Trading reopens Sunday at 6:00 PM ET, the start of Monday's session. Your stored days are shown.",
    ],
    [
      "New Year's Eve 17:30 announces New Year's Day",
      est("2026-12-31T17:30"),
      "Market closed (New Year's Day)",
      "Futures are closed for New Year's Day. Trading reopens Sunday at 6:00 PM ET, the start of Monday's session. Your stored days are shown.",
    ],
    [
      "the Thursday before Good Friday at 17:30",
      edt("2027-03-25T17:30"),
      "Market closed (Good Friday)",
      "Futures are closed for Good Friday. Trading reopens Sunday at 6:00 PM ET, the start of Monday's session. Your stored days are shown.",
    ],
    ["the Thursday before Good Friday at 16:59 trades", edt("2027-03-25T16:59"), null, null],
  ])("%s", (_name, at, title, line) => {
    const closure = marketClosure(at);
    if (title === null) {
      expect(closure).toBeNull();
    } else {
      expect(closure?.title).toBe(title);
      expect(closure?.line).toBe(line);
      expect(closure?.reason).toBe(
        title.includes("weekend") ? "weekend" : title.includes("pause") ? "break" : "holiday",
      );
    }
  });

  it("looks holidays up by exact date and treats dates past the table as ordinary days", () => {
    expect(holidayOn("2027-11-26")).toMatchObject({ name: "Thanksgiving Friday", kind: "halt", haltMinEt: 795 });
    expect(holidayOn("2028-12-25")).toBeNull();
    expect(marketClosure(est("2028-12-25T12:00"))).toBeNull();
  });
});
