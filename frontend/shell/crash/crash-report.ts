// Crash records and crash reports: what an error becomes once caught, the
// diagnostics text, the opt-in switch and the report sent to the feedback service
// (through the upload shared with the feedback dialog). Clock, network and identity
// are passed in (`ReportEnv`) so the throttle and the report's form can be tested
// without a page.

import { crashReportsKey } from "../../store/settingsBackup";
import { isStoreEnvelope, readStore, writeStore } from "../../store/stores";
import { desktopShellLine, isSuccessStatus, postReport, reportEnv, type ReportEnv } from "../report-upload";

export const lastCrashKey = "tp:lastCrash";
export const crashSentKey = "tp:crashSent";

/** The same crash is sent automatically at most once in this time. */
export const sameCrashGapMs = 21_600_000;
/** No automatic report follows the previous send attempt within this time. */
export const anyCrashGapMs = 300_000;
/** Uncaught errors recorded per page load. */
export const maxCapturedErrors = 5;

export interface ErrorRecord {
  name: string;
  message: string;
  stack?: string;
}

export type CrashKind = "render" | "uncaught";
export type SendOutcome = "sent" | "failed" | "throttled";

const ignoredMessages = [
  "resizeobserver loop",
  "failed to fetch",
  "networkerror",
  "load failed",
  "econnrefused",
  "network request failed",
];

/** Noise of the platform and of the network, never recorded or sent. */
export function isIgnoredError(e: ErrorRecord): boolean {
  if (e.name === "AbortError") return true;
  const message = e.message.toLowerCase();
  return ignoredMessages.some((m) => message.includes(m));
}

function isErrorObject(x: unknown): x is Error {
  if (x instanceof Error) return true;
  const tag = Object.prototype.toString.call(x);
  return tag === "[object Error]" || tag === "[object DOMException]";
}

function plainText(x: unknown): string {
  try {
    return String(x);
  } catch {
    return "Unknown error";
  }
}

/** Any thrown value as {name, message, stack}. */
export function normalizeError(x: unknown): ErrorRecord {
  if (isErrorObject(x)) {
    const record: ErrorRecord = {
      name: typeof x.name === "string" && x.name !== "" ? x.name : "Error",
      message: typeof x.message === "string" ? x.message : plainText(x.message),
    };
    if (typeof x.stack === "string" && x.stack !== "") record.stack = x.stack;
    return record;
  }
  if (typeof x === "string") return { name: "Error", message: x };
  let json: string | undefined;
  try {
    json = JSON.stringify(x);
  } catch {
    json = undefined;
  }
  return { name: "Error", message: typeof json === "string" ? json.slice(0, 500) : plainText(x) };
}

// A stack frame in either common form: "at fn (file:1:2)" or "fn@file:1:2".
const framePattern = /^at |\w@/;

/** Name, message and the first stack frame: the identity of a crash for throttling. */
export function crashKey(e: ErrorRecord): string {
  let frame = "";
  for (const line of (e.stack ?? "").split("\n")) {
    const trimmed = line.trim();
    if (framePattern.test(trimmed)) {
      frame = trimmed;
      break;
    }
  }
  return `${e.name}|${e.message}|${frame}`.slice(0, 200);
}

// Reads an enveloped record for the diagnostics; unlike readStore it lets a failure
// through, so the text can say the settings could not be read.
function readForDiagnostics(key: string): { found: boolean; data?: unknown } {
  const text = localStorage.getItem(key);
  if (text === null || text === "") return { found: false };
  const parsed = JSON.parse(text) as unknown;
  return { found: true, data: isStoreEnvelope(parsed) ? parsed.data : parsed };
}

function storedSettingsLines(): string[] {
  try {
    const lines: string[] = [];
    const prefs = readForDiagnostics("tp:prefs");
    if (prefs.found) {
      const keys = prefs.data && typeof prefs.data === "object" ? Object.keys(prefs.data) : [];
      lines.push(`prefs keys (${keys.length}): ${keys.join(", ")}`);
    }
    const workspaces = readForDiagnostics("tp:workspaces");
    if (workspaces.found) {
      lines.push(`workspaces: ${Array.isArray(workspaces.data) ? workspaces.data.length : 0}`);
    }
    return lines;
  } catch {
    return ["prefs: unreadable"];
  }
}

/** The text the user copies or sends: what broke, where, and the shape of their settings. */
export function crashDiagnostics(
  e: ErrorRecord,
  kind: CrashKind = "render",
  env: Pick<ReportEnv, "now" | "desktop" | "userAgent"> = reportEnv(),
): string {
  const lines = [
    "Vellamont diagnostics",
    `time: ${new Date(env.now()).toISOString()}`,
    `kind: ${kind === "render" ? "render crash (crash screen shown)" : "uncaught error (the app kept running)"}`,
    `agent: ${env.userAgent || "n/a"}`,
    desktopShellLine(env.desktop),
    `error: ${e.name}: ${e.message}`,
  ];
  if (e.stack) lines.push(e.stack);
  lines.push(...storedSettingsLines());
  return lines.join("\n");
}

/** Automatic reports: the user's switch, else the chart preference, else off. */
export function crashReportsOn(): boolean {
  try {
    const stored = readStore<unknown>(crashReportsKey);
    if (stored === true || stored === false) return stored;
    const prefs = readStore<unknown>("tp:prefs");
    return !!prefs && typeof prefs === "object" && (prefs as { crashReports?: unknown }).crashReports === true;
  } catch {
    return false;
  }
}

export function setCrashReports(on: boolean): void {
  writeStore(crashReportsKey, on === true);
}

/** Keeps the diagnostics of the latest crash; storage failures are ignored. */
export function storeLastCrash(diagnostics: string): void {
  try {
    localStorage.setItem(lastCrashKey, diagnostics);
  } catch {
    // nothing to do: the diagnostics are still shown and sent
  }
}

function throttled(key: string, now: number): boolean {
  const last = readStore<unknown>(crashSentKey);
  if (!last || typeof last !== "object") return false;
  const { at, key: lastKey } = last as { at?: unknown; key?: unknown };
  if (typeof at !== "number" || !Number.isFinite(at)) return false;
  const d = now - at;
  return (lastKey === key && d < sameCrashGapMs) || d < anyCrashGapMs;
}

/** The multipart body of a report; the field order is the service's. */
export function crashReportForm(e: ErrorRecord, diagnostics: string, auto: boolean, env: ReportEnv): FormData {
  const form = new FormData();
  form.append("category", "Crash");
  form.append("note", `${e.name}: ${e.message}`.slice(0, 500));
  const context = `v${env.version} · ${env.desktop ? "desktop" : "browser"} · ${
    auto ? "auto report" : "sent from crash screen"
  }`;
  form.append("context", context.slice(0, 300));
  form.append("file", new Blob([diagnostics], { type: "text/plain" }), "crash.txt");
  return form;
}

/**
 * Posts a crash report. Automatic reports are throttled (the same crash once in 6 h,
 * any crash once in 5 min); a manual send always goes and is recorded too.
 */
export async function sendCrashReport(
  e: ErrorRecord,
  diagnostics: string,
  auto: boolean,
  env: ReportEnv = reportEnv(),
): Promise<SendOutcome> {
  try {
    const key = crashKey(e);
    const now = env.now();
    if (auto && throttled(key, now)) return "throttled";
    writeStore(crashSentKey, { at: now, key });
    const status = await postReport(crashReportForm(e, diagnostics, auto, env), env);
    return isSuccessStatus(status) ? "sent" : "failed";
  } catch {
    return "failed";
  }
}
