import { describe, expect, it } from "vitest";
import { exchangeOffsetMs } from "./exchangeTime";
import {
  addJournalEntry,
  alertFiredText,
  journalDayKey,
  journalDayOverride,
  neighbourDays,
  normalizeJournal,
  notesText,
  profileDayKeys,
  removeJournalEntry,
  type Journal,
} from "./journal";

function et(y: number, mo: number, d: number, h: number, mi = 0): number {
  const wall = Date.UTC(y, mo - 1, d, h, mi);
  return wall - exchangeOffsetMs(wall - exchangeOffsetMs(wall));
}

const empty: Journal = { days: {} };

describe("journalDayKey", () => {
  it.each([
    ["a Tuesday morning", et(2026, 1, 6, 9), "2026-01-06"],
    ["a Monday at 16:00 exactly", et(2026, 1, 5, 16), "2026-01-06"],
    ["a Friday at 16:00 exactly", et(2026, 1, 9, 16), "2026-01-09"],
    ["a Friday at 17:00", et(2026, 1, 9, 17), "2026-01-09"],
    ["a Saturday afternoon", et(2026, 1, 10, 14), "2026-01-10"],
    ["a Sunday at 18:30", et(2026, 1, 11, 18, 30), "2026-01-12"],
    ["Christmas Day (closed)", et(2026, 12, 25, 11), "2026-12-25"],
  ])("%s", (_what, at, key) => {
    expect(journalDayKey(at)).toBe(key);
  });
});

describe("entries", () => {
  it("blank text answers the very same journal; NaN and infinity prices are dropped, 0 kept", () => {
    expect(addJournalEntry(empty, "2026-01-06", { at: 1, kind: "note", text: "   " })).toBe(empty);
    const j = [NaN, Infinity, 0].reduce(
      (acc, price) => addJournalEntry(acc, "2026-01-06", { at: 1, kind: "note", text: ` p ${price} `, price }),
      empty,
    );
    expect(j.days["2026-01-06"].map((e) => [e.text, "price" in e ? e.price : "none"])).toEqual([
      ["p NaN", "none"],
      ["p Infinity", "none"],
      ["p 0", 0],
    ]);
    expect(j.days["2026-01-06"][0].id).toMatch(/^j:1:\d+$/);
  });

  it("the 501st entry of a day drops that day's oldest; other days stay", () => {
    let j = addJournalEntry(empty, "2026-01-05", { at: 0, kind: "note", text: "other" });
    for (let i = 0; i < 501; i++) j = addJournalEntry(j, "2026-01-06", { at: i, kind: "alert", text: `n${i}` });
    expect(j.days["2026-01-06"].length).toBe(500);
    expect(j.days["2026-01-06"][0].text).toBe("n1");
    expect(j.days["2026-01-05"].length).toBe(1);
  });

  it("removing the only entry of a day removes the day", () => {
    const j = addJournalEntry(empty, "2026-01-06", { at: 1, kind: "note", text: "x" });
    const id = j.days["2026-01-06"][0].id;
    expect(removeJournalEntry(j, "2026-01-06", id)).toEqual({ days: {} });
    expect(removeJournalEntry(j, "2026-01-07", id)).toBe(j);
  });

  it.each([null, [], "text", { days: null }, { days: [] }])("normalizeJournal(%j) is empty", (v) => {
    expect(normalizeJournal(v)).toEqual({ days: {} });
  });

  it("normalizeJournal drops text days and entries without a numeric at", () => {
    const v = { days: { a: "x", b: [{ text: "ok", at: 1 }, { text: "no" }, 5] } };
    expect(normalizeJournal(v)).toEqual({ days: { b: [{ text: "ok", at: 1 }] } });
  });

  it("alert entries read 'Alert fired: '", () => {
    expect(alertFiredText("ES touched 4500.00")).toBe("Alert fired: ES touched 4500.00");
  });
});

describe("notesText and days", () => {
  const time = () => "09:30";
  it("an empty day has four lines; no symbol leaves 'NOTES · ' and the label", () => {
    expect(notesText("2026-01-05", [], { symbol: "ES", dayLabel: "1/5/26", timeText: time }).split("\n")).toEqual([
      "NOTES · ES · 1/5/26",
      "(no entries)",
      "",
      "Vellamont · Tolvane Traders",
    ]);
    expect(notesText("2026-01-05", [], { dayLabel: "1/5/26" }).split("\n")[0]).toBe("NOTES · 1/5/26");
  });

  it("entries carry their time, price to the precision and text", () => {
    const j = addJournalEntry(empty, "d", { at: 1, kind: "note", text: "held VAH", price: 4500.5 });
    const k = addJournalEntry(j, "d", { at: 2, kind: "note", text: "no price" });
    expect(notesText("d", k.days.d, { precision: 1, timeText: time }).split("\n").slice(1, 3)).toEqual([
      "09:30 @ 4500.5 · held VAH",
      "09:30 · no price",
    ]);
  });

  it("neighbours, profile days and the day override", () => {
    const keys = ["2026-01-05", "2026-01-06", "2026-01-08"];
    expect(neighbourDays(keys, "2026-01-07")).toEqual({ prev: "2026-01-06", next: "2026-01-08" });
    expect(neighbourDays(keys, "2026-01-05")).toEqual({ prev: null, next: "2026-01-06" });
    expect(neighbourDays(keys, "2026-01-09")).toEqual({ prev: "2026-01-08", next: null });
    const p = (t: number) => ({ periods: [{ startTime: t }] });
    expect(profileDayKeys([p(et(2026, 1, 6, 9)), null, p(et(2026, 1, 5, 9)), p(et(2026, 1, 6, 10))])).toEqual([
      "2026-01-05",
      "2026-01-06",
    ]);
    expect(journalDayOverride("2026-01-06", "2026-01-06")).toBeNull();
    expect(journalDayOverride("2026-01-05", "2026-01-06")).toBe("2026-01-05");
  });
});
