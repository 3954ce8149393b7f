import { describe, expect, it } from "vitest";
import { storedHistoryLine, storedHistorySummary } from "./storedHistory";

const row = (contract: string, days: number, firstDay = "2026-01-02", lastDay = "2026-02-02") => ({
  contract,
  days,
  firstDay,
  lastDay,
});

describe("storedHistorySummary", () => {
  it("orders roots by days and contracts newest first, leaving out continuous and empty keys", () => {
    const got = storedHistorySummary([
      row("NQ:202603", 12),
      row("ES:202603", 10, "2025-12-01", "2026-03-19"),
      row("ES:202606", 20, "2026-03-10", "2026-06-01"),
      row("ES:CONT", 99),
      row("ES:202613", 5),
      row("es:202609", 5),
      row("CL:202605", 0),
    ]);
    expect(got).toEqual([
      {
        root: "ES",
        days: 30,
        contracts: [
          { code: "ESM6", contractMonth: "202606", days: 20 },
          { code: "ESH6", contractMonth: "202603", days: 10 },
        ],
        firstDay: "2025-12-01",
        lastDay: "2026-06-01",
      },
      {
        root: "NQ",
        days: 12,
        contracts: [{ code: "NQH6", contractMonth: "202603", days: 12 }],
        firstDay: "2026-01-02",
        lastDay: "2026-02-02",
      },
    ]);
    expect(got.map(storedHistoryLine)).toEqual(["ES: 30 days (ESM6 20, ESH6 10)", "NQ: 12 days (NQH6)"]);
  });

  it("breaks equal days by root name and says one day", () => {
    const got = storedHistorySummary([row("ZN:202603", 1), row("CL:202604", 1)]);
    expect(got.map(storedHistoryLine)).toEqual(["CL: 1 day (CLJ6)", "ZN: 1 day (ZNH6)"]);
  });
});
