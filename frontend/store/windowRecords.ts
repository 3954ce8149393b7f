// Window labels and the boot record that tells a new window or tab what to open.
// Boot records are bare JSON written with a plain local-storage write just before the
// window or tab exists, and removed by the chart once it has read them.

export { currentWindowLabel, isDesktop } from "../core/core";

export const mainWindowLabel = "main";
export const extraWindowLabels = ["chart-2", "chart-3", "chart-4", "chart-5"] as const;
export type ExtraWindowLabel = (typeof extraWindowLabels)[number];

export const bootSources = ["databento", "rithmic", "ib"] as const;
export type BootSource = (typeof bootSources)[number];

/** A boot record is honoured for 3 minutes after it was written. */
export const bootMaxAgeMs = 180_000;
/** A record dated further ahead than this (clock skew between windows) is refused. */
export const bootMaxFutureMs = 60_000;
export const bootMaxRootLength = 8;
export const bootMaxFillDays = 400;

export interface WindowBoot {
  root: string;
  fillDays: number | null;
  at: number;
  source?: BootSource;
  restore?: true;
}

/** The first of "chart-2" .. "chart-5" not in use, else null. */
export function firstFreeExtraLabel(inUse: readonly string[]): ExtraWindowLabel | null {
  for (const label of extraWindowLabels) if (!inUse.includes(label)) return label;
  return null;
}

/** Tab ids: "main" or "tab-" followed by digits. */
export function isTabId(id: unknown): id is string {
  return typeof id === "string" && (id === "main" || /^tab-\d+$/.test(id));
}

export function bootKey(label: string): string {
  return `tp:boot:${label}`;
}

function isBootSource(value: unknown): value is BootSource {
  return typeof value === "string" && (bootSources as readonly string[]).includes(value);
}

/** The JSON text of a boot record; `source` only when given, `restore` only when set. */
export function encodeBootRecord(
  root: string,
  fillDays: number | null,
  at: number,
  source?: BootSource,
  restore?: boolean,
): string {
  const rec: Record<string, unknown> = { root: root.trim().toUpperCase(), fillDays, at };
  if (source !== undefined) rec.source = source;
  if (restore) rec.restore = true;
  return JSON.stringify(rec);
}

/** Reads a stored boot record; null when it is absent, malformed, stale or from the future. */
export function parseBootPayload(text: string | null | undefined, nowMs: number): WindowBoot | null {
  try {
    if (!text) return null;
    const parsed = JSON.parse(text) as unknown;
    if (!parsed || typeof parsed !== "object" || Array.isArray(parsed)) return null;
    const rec = parsed as Record<string, unknown>;
    if (typeof rec.root !== "string" || typeof rec.at !== "number") return null;
    if (!(typeof rec.fillDays === "number" || rec.fillDays === null)) return null;
    const root = rec.root.trim().toUpperCase();
    if (root === "" || root.length > bootMaxRootLength) return null;
    const at = rec.at;
    if (!Number.isFinite(at) || nowMs - at > bootMaxAgeMs || at - nowMs > bootMaxFutureMs) return null;
    const fillDays =
      typeof rec.fillDays === "number" ? Math.min(bootMaxFillDays, Math.max(0, Math.floor(rec.fillDays))) : null;
    if ("source" in rec && !isBootSource(rec.source)) return null;
    const boot: WindowBoot = { root, fillDays, at };
    if (isBootSource(rec.source)) boot.source = rec.source;
    if (rec.restore === true) boot.restore = true;
    return boot;
  } catch {
    return null;
  }
}

/** Writes the boot record of a window or tab (bare JSON). False when storage refused it. */
export function writeBootRecord(label: string, text: string): boolean {
  try {
    localStorage.setItem(bootKey(label), text);
    return true;
  } catch {
    return false;
  }
}

/** Reads the boot record of a label; it stays stored until `clearBootRecord`. */
export function readBootRecord(label: string, nowMs: number): WindowBoot | null {
  let text: string | null = null;
  try {
    text = localStorage.getItem(bootKey(label));
  } catch {
    return null;
  }
  return parseBootPayload(text, nowMs);
}

export function clearBootRecord(label: string): void {
  try {
    localStorage.removeItem(bootKey(label));
  } catch {
    // storage refused: the record goes stale within minutes anyway
  }
}
