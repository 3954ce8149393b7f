import { describe, expect, it } from "vitest";
import type { TickerWriteResult } from "../store/stores";
import { saveTickerValue, type TickerWriter } from "./user-stores";

const full: TickerWriteResult = { ok: false, error: "There is no room left." };

describe("a refused save", () => {
  it("is told once per kind until a save of that kind succeeds", () => {
    const told: string[] = [];
    const toast = (m: string) => void told.push(m);
    let answer: TickerWriteResult = full;
    const write: TickerWriter = () => answer;
    const save = (what: string) => saveTickerValue(`${what}:ES`, { n: 1 }, "t", toast, what, write);

    expect([save("Journal"), save("Journal"), save("Alerts"), save("Journal")]).toEqual([false, false, false, false]);
    expect(told).toEqual(["Journal not saved. There is no room left.", "Alerts not saved. There is no room left."]);

    // A save of one kind that works lets that kind be told again, not the other.
    answer = { ok: true, changed: true };
    expect(save("Journal")).toBe(true);
    answer = full;
    save("Journal");
    save("Alerts");
    expect(told.slice(2)).toEqual(["Journal not saved. There is no room left."]);
  });

  it("counts a value that is no JSON as a refusal of its kind", () => {
    const told: string[] = [];
    const cyclic: Record<string, unknown> = {};
    cyclic.self = cyclic;
    const write: TickerWriter = () => ({ ok: true, changed: true });
    saveTickerValue("plan:ES:2026-01-05", cyclic, "t", (m) => void told.push(m), "Game plans", write);
    saveTickerValue("plan:ES:2026-01-05", cyclic, "t", (m) => void told.push(m), "Game plans", write);
    expect(told).toEqual(["Game plans not saved: the value could not be written as JSON."]);
  });
});
