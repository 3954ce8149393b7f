import { describe, expect, it } from "vitest";
import { createEventsLog, eventsKey, nextId, type EventsBackend, type LoggedEvent } from "../../feeds/events-log";
import {
  importedWorkspaceName,
  nextWorkspaceName,
  parseWorkspaceFile,
  safeWorkspaceState,
  workspaceFileName,
  workspaceFileText,
  workspaceLook,
  type Workspace,
} from "./workspaces";

const ws = (...names: string[]): Workspace[] => names.map((name) => ({ name, state: {} }));

describe("workspace names and files", () => {
  it("numbers unnamed workspaces from the list length and skips taken names", () => {
    expect(nextWorkspaceName([])).toBe("Workspace 1");
    expect(nextWorkspaceName(ws("Workspace 2"))).toBe("Workspace 3");
    expect(nextWorkspaceName(ws("A", "Workspace 3"))).toBe("Workspace 4");
  });

  it("numbers an imported name that is taken from (2) on", () => {
    expect(importedWorkspaceName(ws("Open"), "  Open ")).toBe("Open (2)");
    expect(importedWorkspaceName(ws("Open", "Open (2)"), "Open")).toBe("Open (3)");
    expect(importedWorkspaceName([], "")).toBe("Imported workspace");
    expect(importedWorkspaceName(ws("Imported workspace"), 7)).toBe("Imported workspace (2)");
  });

  const files: [string, string][] = [
    ["My/Layout: 1", "vellamont-workspace-My_Layout_1.json"],
    ["", "vellamont-workspace-workspace.json"],
    // Letters of every script stay, accents too (also typed as a letter and a combining mark).
    ["Café 1", "vellamont-workspace-Café_1.json"],
    ["Cafe\u0301 1", "vellamont-workspace-Cafe\u0301_1.json"],
    ["Ünïcode plan", "vellamont-workspace-Ünïcode_plan.json"],
    ["東京 open", "vellamont-workspace-東京_open.json"],
    ["x".repeat(50), `vellamont-workspace-${"x".repeat(40)}.json`],
    // The cut counts characters: a letter outside the basic plane is never split.
    ["𝒜".repeat(45), `vellamont-workspace-${"𝒜".repeat(40)}.json`],
  ];
  it.each(files)("%j is saved as %s", (name, file) => expect(workspaceFileName(name)).toBe(file));

  it("writes and reads the file record", () => {
    const text = workspaceFileText("Open", { view: "multi" });
    expect(text).toBe(
      '{\n  "kind": "vellamont-workspace",\n  "v": 1,\n  "name": "Open",\n  "state": {\n    "view": "multi"\n  }\n}',
    );
    expect(parseWorkspaceFile(text)).toEqual({ ok: true, name: "Open", state: { view: "multi" } });
    expect(parseWorkspaceFile("{")).toEqual({ ok: false, error: "Could not read that workspace file" });
    for (const bad of [
      '{"kind":"vellamont-levels@1","state":{}}',
      '{"kind":"vellamont-workspace","state":[1]}',
      "[]",
    ]) {
      expect(parseWorkspaceFile(bad)).toEqual({ ok: false, error: "That file is not a Vellamont workspace" });
    }
  });

  it("leaves the installation's settings and the feed out of a look, keeping the time zone", () => {
    const record = {
      view: "composite",
      timezone: "Europe/Helsinki",
      ibEndpoint: "10.0.0.5:4001",
      autoConnect: true,
      feed: "ib",
      crashReports: true,
      watchSymbols: ["NQ"],
    };
    expect(workspaceLook(record)).toEqual({ view: "composite", timezone: "Europe/Helsinki" });
    expect(safeWorkspaceState({ ...record, look: { ...record } })).toEqual({
      view: "composite",
      timezone: "Europe/Helsinki",
      look: { view: "composite", timezone: "Europe/Helsinki" },
    });
    expect(record.ibEndpoint).toBe("10.0.0.5:4001");
  });
});

function memoryBackend(): EventsBackend & { data: Map<string, LoggedEvent[]> } {
  const data = new Map<string, LoggedEvent[]>();
  return {
    data,
    load: (k) => data.get(k) ?? null,
    save: (k, v) => void data.set(k, v),
    keys: () => [...data.keys()],
    remove: (k) => void data.delete(k),
  };
}

const event = (i: number, over: Partial<LoggedEvent> = {}): LoggedEvent => ({
  id: `e${i}`,
  kind: "alert-fired",
  at: i,
  day: "2026-03-02",
  symbol: "ES",
  ...over,
});

describe("the events log", () => {
  it("keeps the last 500 events in memory and in the day's key", () => {
    const backend = memoryBackend();
    const log = createEventsLog(backend);
    for (let i = 1; i <= 501; i++) log.publish(event(i));
    expect(log.recent()).toHaveLength(500);
    expect(log.recent()[0].id).toBe("e2");
    const day = log.dayLog("ES", "2026-03-02");
    expect([day.length, day[0].id, day[499].id]).toEqual([500, "e2", "e501"]);
    expect(createEventsLog().dayLog("ES", "2026-03-02")).toEqual([]);
  });

  it("drops days older than 30 days before the first event of a symbol in this page", () => {
    const backend = memoryBackend();
    for (const d of ["2026-01-30", "2026-01-31", "2026-02-01"])
      backend.data.set(eventsKey("ES", d), [event(0, { day: d })]);
    backend.data.set(eventsKey("NQ", "2025-01-01"), [event(0, { symbol: "NQ", day: "2025-01-01" })]);
    backend.data.set(eventsKey("ESM", "2025-01-01"), [event(0)]);
    const log = createEventsLog(backend);
    log.publish(event(1, { day: "2026-03-02" }));
    expect([...backend.data.keys()].sort()).toEqual([
      "events:ES:2026-01-31",
      "events:ES:2026-02-01",
      "events:ES:2026-03-02",
      "events:ESM:2025-01-01",
      "events:NQ:2025-01-01",
    ]);
    // Only the first event of a symbol prunes; a day that is no date prunes nothing.
    backend.data.set(eventsKey("ES", "2020-01-01"), [event(0)]);
    log.publish(event(2, { day: "2026-03-03" }));
    expect(backend.data.has("events:ES:2020-01-01")).toBe(true);
    log.publish(event(3, { symbol: "NQ", day: "someday" }));
    expect(backend.data.has("events:NQ:2025-01-01")).toBe(true);
  });

  it("calls the subscribers whose filter accepts the event; a failing one harms nobody", () => {
    const log = createEventsLog();
    const got: string[] = [];
    log.subscribe({}, () => {
      throw new Error("broken subscriber");
    });
    log.subscribe({ kinds: ["ref-event"] }, (e) => got.push(`kinds:${e.id}`));
    const off = log.subscribe({ symbol: "NQ" }, (e) => got.push(`nq:${e.id}`));
    log.publish(event(1));
    log.publish(event(2, { kind: "ref-event" }));
    log.publish(event(3, { symbol: "NQ" }));
    off();
    log.publish(event(4, { symbol: "NQ" }));
    expect(got).toEqual(["kinds:e2", "nq:e3"]);
  });

  it("numbers ids page-wide, wrapping to 0 after 999,999", () => {
    const first = nextId(1700);
    const n = Number(first.split("-")[1]);
    expect(first).toBe(`1700-${n}`);
    expect(nextId("x")).toBe(`x-${n + 1}`);
    let last = "";
    for (let i = 0; i < 999_999 - n - 1; i++) last = nextId("p");
    expect(last).toBe("p-999999");
    expect(nextId("p")).toBe("p-0");
    expect(nextId("p")).toBe("p-1");
  });
});
