// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from "vitest";
import { clearCrashReports } from "../../store/settingsBackup";
import { wrapStoreValue } from "../../store/stores";
import {
  anyCrashGapMs,
  crashDiagnostics,
  crashKey,
  crashReportsOn,
  crashSentKey,
  isIgnoredError,
  normalizeError,
  sendCrashReport,
  setCrashReports,
  type ErrorRecord,
} from "./crash-report";
import type { ReportEnv } from "../report-upload";

const t0 = 1_760_000_000_000;
const hour = 3_600_000;
const minute = 60_000;

interface Sent {
  url: string;
  init: RequestInit;
}

function env(at: number, sent: Sent[], over: Partial<ReportEnv> = {}): ReportEnv {
  return {
    now: () => at,
    fetch: async (url, init) => {
      sent.push({ url, init });
      return { status: 200 };
    },
    endpoint: "https://feedback.example.test/",
    token: "",
    version: "0.2.9",
    desktop: true,
    userAgent: "TestAgent/1",
    ...over,
  };
}

beforeEach(() => localStorage.clear());

describe("crashKey", () => {
  const cases: [string, ErrorRecord, string][] = [
    [
      "a V8 stack takes its first 'at ' frame",
      {
        name: "TypeError",
        message: "x is undefined",
        stack: "TypeError: x is undefined\n    at draw (chart.js:10:5)\n    at run (a.js:1:1)",
      },
      "TypeError|x is undefined|at draw (chart.js:10:5)",
    ],
    [
      "a WebKit stack takes its first fn@ frame",
      {
        name: "TypeError",
        message: "bad",
        stack: "draw@vellamont://app/assets/index.js:3:9\nrun@vellamont://app/x.js:1:2",
      },
      "TypeError|bad|draw@vellamont://app/assets/index.js:3:9",
    ],
    [
      "an anonymous WebKit frame is passed over",
      { name: "Error", message: "m", stack: "@vellamont://app/a.js:1:1\nglobal code@vellamont://app/b.js:2:2" },
      "Error|m|global code@vellamont://app/b.js:2:2",
    ],
    ["no stack", { name: "Error", message: "m" }, "Error|m|"],
    ["a stack without frames", { name: "Error", message: "m", stack: "Error: m" }, "Error|m|"],
  ];
  it.each(cases)("%s", (_name, e, key) => expect(crashKey(e)).toBe(key));

  it("is cut to 200 characters", () => {
    expect(crashKey({ name: "Error", message: "x".repeat(300) })).toHaveLength(200);
  });
});

describe("normalizeError", () => {
  const cyclic: Record<string, unknown> = {};
  cyclic.self = cyclic;
  const plain = new Error("broken");
  plain.stack = "Error: broken\n    at f (a.js:1:1)";
  const unnamed = new Error("m");
  unnamed.name = "";
  const cases: [string, unknown, ErrorRecord][] = [
    ["an error", plain, { name: "Error", message: "broken", stack: plain.stack }],
    ["an error without a name", unnamed, { name: "Error", message: "m", stack: unnamed.stack }],
    ["a text", "went wrong", { name: "Error", message: "went wrong" }],
    ["an object reason", { code: 7, why: "no" }, { name: "Error", message: '{"code":7,"why":"no"}' }],
    ["a cyclic object", cyclic, { name: "Error", message: "[object Object]" }],
    ["undefined", undefined, { name: "Error", message: "undefined" }],
  ];
  it.each(cases)("%s", (_name, thrown, expected) => expect(normalizeError(thrown)).toEqual(expected));

  it("cuts an object's JSON text to 500 characters", () => {
    const r = normalizeError({ long: "y".repeat(900) });
    expect(r.message).toHaveLength(500);
    expect(r.message.startsWith('{"long":"yyy')).toBe(true);
  });
});

describe("isIgnoredError", () => {
  const cases: [ErrorRecord, boolean][] = [
    [{ name: "AbortError", message: "The operation was aborted." }, true],
    [{ name: "TypeError", message: "Failed to fetch" }, true],
    [{ name: "TypeError", message: "Load failed" }, true],
    [{ name: "Error", message: "ResizeObserver loop completed with undelivered notifications." }, true],
    [{ name: "Error", message: "connect ECONNREFUSED 127.0.0.1:3000" }, true],
    [{ name: "TypeError", message: "NetworkError when attempting to fetch resource." }, true],
    [{ name: "TypeError", message: "x is not a function" }, false],
  ];
  it.each(cases)("%o", (e, ignored) => expect(isIgnoredError(e)).toBe(ignored));
});

describe("crashReportsOn", () => {
  const cases: [string, Record<string, string>, boolean][] = [
    ["nothing stored", {}, false],
    ["switched on", { "tp:crashReports": wrapStoreValue(true) }, true],
    [
      "switched off beats the preference",
      { "tp:crashReports": wrapStoreValue(false), "tp:prefs": wrapStoreValue({ crashReports: true }) },
      false,
    ],
    ["the chart preference when no switch is stored", { "tp:prefs": wrapStoreValue({ crashReports: true }) }, true],
    [
      "a switch that is not a flag falls back to the preference",
      { "tp:crashReports": wrapStoreValue("yes"), "tp:prefs": wrapStoreValue({ crashReports: true }) },
      true,
    ],
    ["a corrupt switch", { "tp:crashReports": "{nope" }, false],
  ];
  it.each(cases)("%s", (_name, stored, on) => {
    for (const [k, v] of Object.entries(stored)) localStorage.setItem(k, v);
    expect(crashReportsOn()).toBe(on);
  });

  it("is set and cleared by the settings", () => {
    setCrashReports(true);
    expect(crashReportsOn()).toBe(true);
    clearCrashReports();
    expect(localStorage.getItem("tp:crashReports")).toBeNull();
  });
});

describe("sendCrashReport throttle", () => {
  const k: ErrorRecord = { name: "TypeError", message: "K", stack: "at draw (a.js:1:1)" };
  const other: ErrorRecord = { name: "TypeError", message: "other", stack: "at draw (a.js:1:1)" };
  const cases: [string, ErrorRecord, number, boolean, string][] = [
    ["the same crash 5 h later", k, 5 * hour, true, "throttled"],
    ["the same crash 7 h later", k, 7 * hour, true, "sent"],
    ["another crash 4 min later", other, 4 * minute, true, "throttled"],
    ["another crash 6 min later", other, 6 * minute, true, "sent"],
    ["a manual send right after", k, 1000, false, "sent"],
  ];
  it.each(cases)("%s", async (_name, e, after, auto, outcome) => {
    const sent: Sent[] = [];
    expect(await sendCrashReport(k, "diag", true, env(t0, sent))).toBe("sent");
    expect(await sendCrashReport(e, "diag", auto, env(t0 + after, sent))).toBe(outcome);
    expect(sent).toHaveLength(outcome === "sent" ? 2 : 1);
    const record = JSON.parse(localStorage.getItem(crashSentKey)!).data;
    expect(record.at).toBe(outcome === "throttled" ? t0 : t0 + after);
  });

  it("records a manual send, which then throttles the next automatic one", async () => {
    const sent: Sent[] = [];
    expect(await sendCrashReport(k, "d", false, env(t0, sent))).toBe("sent");
    expect(await sendCrashReport(other, "d", true, env(t0 + anyCrashGapMs - 1, sent))).toBe("throttled");
  });

  const outcomes: [string, Partial<ReportEnv>, string][] = [
    ["a server error", { fetch: async () => ({ status: 500 }) }, "failed"],
    ["a network failure", { fetch: async () => Promise.reject(new TypeError("Load failed")) }, "failed"],
    ["no feedback service configured", { endpoint: "" }, "failed"],
    ["a created answer", { fetch: async () => ({ status: 201 }) }, "sent"],
  ];
  it.each(outcomes)("%s", async (_name, over, outcome) => {
    expect(await sendCrashReport(k, "d", false, env(t0, [], over))).toBe(outcome);
  });
});

describe("the report's form", () => {
  const e: ErrorRecord = { name: "RangeError", message: "m".repeat(600) };

  it("posts category, note, context and the diagnostics file in that order", async () => {
    const sent: Sent[] = [];
    await sendCrashReport(e, "Vellamont diagnostics\nline", true, env(t0, sent));
    expect(sent[0].url).toBe("https://feedback.example.test/");
    expect(sent[0].init.method).toBe("POST");
    const form = sent[0].init.body as FormData;
    expect([...form.keys()]).toEqual(["category", "note", "context", "file"]);
    expect(form.get("category")).toBe("Crash");
    expect(form.get("note")).toBe(`RangeError: ${"m".repeat(488)}`);
    expect(form.get("context")).toBe("v0.2.9 · desktop · auto report");
    const file = form.get("file") as File;
    expect(file.name).toBe("crash.txt");
    expect(file.type).toBe("text/plain");
    expect(await file.text()).toBe("Vellamont diagnostics\nline");
  });

  it("says where a manual report came from", async () => {
    const sent: Sent[] = [];
    await sendCrashReport(e, "d", false, env(t0, sent, { desktop: false }));
    expect((sent[0].init.body as FormData).get("context")).toBe("v0.2.9 · browser · sent from crash screen");
  });

  it("sends the token header only when a token is set", async () => {
    const sent: Sent[] = [];
    await sendCrashReport(e, "d", false, env(t0, sent));
    await sendCrashReport(e, "d", false, env(t0, sent, { token: "0123456789abcdef0123456789abcdef" }));
    expect(sent[0].init.headers).toEqual({});
    expect(sent[1].init.headers).toEqual({ "X-VM-Beta": "0123456789abcdef0123456789abcdef" });
  });
});

describe("crashDiagnostics", () => {
  const e: ErrorRecord = { name: "TypeError", message: "x", stack: "TypeError: x\n    at f (a.js:1:1)" };
  const at = Date.UTC(2026, 0, 5, 14, 30);

  it("lists time, kind, agent, shell, error, stack and the shape of the settings", () => {
    localStorage.setItem("tp:prefs", wrapStoreValue({ theme: "Dark", helpCards: true }));
    localStorage.setItem("tp:workspaces", wrapStoreValue([{ name: "a" }, { name: "b" }]));
    expect(crashDiagnostics(e, "render", { now: () => at, desktop: true, userAgent: "Agent/2" }).split("\n")).toEqual([
      "Vellamont diagnostics",
      "time: 2026-01-05T14:30:00.000Z",
      "kind: render crash (crash screen shown)",
      "agent: Agent/2",
      "desktop: yes",
      "error: TypeError: x",
      "TypeError: x",
      "    at f (a.js:1:1)",
      "prefs keys (2): theme, helpCards",
      "workspaces: 2",
    ]);
  });

  it("says so when the stored settings cannot be read", () => {
    localStorage.setItem("tp:prefs", "{broken");
    const lines = crashDiagnostics({ name: "Error", message: "m" }, "uncaught", {
      now: () => at,
      desktop: false,
      userAgent: "",
    }).split("\n");
    expect(lines.slice(2)).toEqual([
      "kind: uncaught error (the app kept running)",
      "agent: n/a",
      "desktop: no",
      "error: Error: m",
      "prefs: unreadable",
    ]);
  });
});
