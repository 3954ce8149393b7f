// Typed calls of the shell facilities the front end uses: web-view windows, process
// control, the application version and the updater. No other module spells a
// "plugin:" name; the event facility is driven by core.ts, SQL and the secret store
// by their own clients.

import { facilityCommand, invoke } from "./core";

/** Options of a new web-view window (the shell opens the program's own page in it). */
export interface WebviewWindowOptions {
  /** Window label, e.g. "chart-2". */
  label: string;
  /** Page address relative to the program's pages, e.g. "index.html?view=grid". */
  url: string;
  title?: string;
  width?: number;
  height?: number;
  resizable?: boolean;
}

/** One web view as the shell lists it: its own label and the label of its window. */
export interface WebviewInfo {
  label: string;
  windowLabel: string;
}

/** An update offered by the updater facility. */
export interface UpdateOffer {
  version: string;
  currentVersion?: string;
  /** Release date text as the update manifest gives it. */
  date?: string;
  /** Release notes. */
  body?: string;
  /** The shell's handle of the offer, handed back to download and install it. */
  rid?: number;
}

const cmd = {
  createWebviewWindow: facilityCommand("webview", "create_webview_window"),
  getAllWebviews: facilityCommand("webview", "get_all_webviews"),
  exit: facilityCommand("process", "exit"),
  restart: facilityCommand("process", "restart"),
  version: facilityCommand("app", "version"),
  updaterCheck: facilityCommand("updater", "check"),
  updaterDownloadAndInstall: facilityCommand("updater", "download_and_install"),
} as const;

/** Creates a web-view window; rejects with the shell's sentence when it cannot. */
export async function createWebviewWindow(options: WebviewWindowOptions): Promise<void> {
  if (typeof options.label !== "string" || options.label.trim() === "") {
    throw new Error("A new window needs a label.");
  }
  if (typeof options.url !== "string" || options.url === "") {
    throw new Error("A new window needs a page address.");
  }
  await invoke(cmd.createWebviewWindow, { options: { ...options } });
}

function readWebview(entry: unknown): WebviewInfo | null {
  if (typeof entry === "string") return entry ? { label: entry, windowLabel: entry } : null;
  if (!entry || typeof entry !== "object") return null;
  const rec = entry as { label?: unknown; windowLabel?: unknown };
  if (typeof rec.label !== "string" || rec.label === "") return null;
  const win = typeof rec.windowLabel === "string" && rec.windowLabel !== "" ? rec.windowLabel : rec.label;
  return { label: rec.label, windowLabel: win };
}

/** Every web view of the program; entries the shell sends malformed are left out. */
export async function getAllWebviews(): Promise<WebviewInfo[]> {
  const answer = await invoke<unknown>(cmd.getAllWebviews);
  if (!Array.isArray(answer)) return [];
  const out: WebviewInfo[] = [];
  for (const entry of answer) {
    const info = readWebview(entry);
    if (info) out.push(info);
  }
  return out;
}

/** Labels of the windows that exist now, each once. */
export async function openWindowLabels(): Promise<string[]> {
  const views = await getAllWebviews();
  return [...new Set(views.map((v) => v.windowLabel))];
}

/** Ends the program with the given exit code. */
export async function exitProcess(code = 0): Promise<void> {
  await invoke(cmd.exit, { code: Number.isInteger(code) ? code : 0 });
}

/** Restarts the program (after an installed update). */
export async function restartProcess(): Promise<void> {
  await invoke(cmd.restart);
}

/** The program's version as the shell reports it. */
export async function coreAppVersion(): Promise<string> {
  const v = await invoke<unknown>(cmd.version);
  if (typeof v !== "string" || v === "") throw new Error("The program did not report its version.");
  return v;
}

function readOffer(answer: unknown): UpdateOffer | null {
  if (!answer || typeof answer !== "object") return null;
  const rec = answer as Record<string, unknown>;
  if (rec.available === false) return null;
  if (typeof rec.version !== "string" || rec.version === "") return null;
  const offer: UpdateOffer = { version: rec.version };
  if (typeof rec.currentVersion === "string") offer.currentVersion = rec.currentVersion;
  if (typeof rec.date === "string") offer.date = rec.date;
  if (typeof rec.body === "string") offer.body = rec.body;
  if (typeof rec.rid === "number" && Number.isFinite(rec.rid)) offer.rid = rec.rid;
  return offer;
}

/** Asks the updater for a newer version; null when there is none. */
export async function checkForUpdate(): Promise<UpdateOffer | null> {
  return readOffer(await invoke<unknown>(cmd.updaterCheck));
}

/** Downloads and installs an offered update; the caller restarts afterwards. */
export async function downloadAndInstallUpdate(offer: UpdateOffer): Promise<void> {
  const args: Record<string, unknown> = { version: offer.version };
  if (offer.rid !== undefined) args.rid = offer.rid;
  await invoke(cmd.updaterDownloadAndInstall, args);
}
