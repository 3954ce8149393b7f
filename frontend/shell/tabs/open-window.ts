// Opening an extra window ("chart-2" .. "chart-5"): pick a free label, leave the
// boot record for the new window's chart, and ask the shell to create it.

import { isDesktop } from "../../core/core";
import { createWebviewWindow, openWindowLabels, type WebviewWindowOptions } from "../../core/facilities";
import {
  clearBootRecord,
  encodeBootRecord,
  extraWindowLabels,
  firstFreeExtraLabel,
  writeBootRecord,
} from "../../store/windowRecords";
import type { BootRequest } from "./tabs-model";

export interface OpenWindowOptions {
  /** Opens the window as a grid of time charts. */
  grid?: boolean;
}

/** The shell and the page as `openChartWindow` uses them; replaced in tests. */
export interface OpenWindowDeps {
  desktop: () => boolean;
  openLabels: () => Promise<string[]>;
  create: (options: WebviewWindowOptions) => Promise<void>;
  openBrowserTab: (address: string) => void;
  now: () => number;
  writeBoot: (label: string, text: string) => void;
  clearBoot: (label: string) => void;
  report: (message: string, error: unknown) => void;
}

const defaultDeps: OpenWindowDeps = {
  desktop: isDesktop,
  openLabels: openWindowLabels,
  create: createWebviewWindow,
  openBrowserTab: (address) => void window.open(address, "_blank"),
  now: Date.now,
  writeBoot: (label, text) => void writeBootRecord(label, text),
  clearBoot: clearBootRecord,
  report: (message, error) => console.error(message, error),
};

function isExtraLabel(label: string): boolean {
  return (extraWindowLabels as readonly string[]).includes(label);
}

/**
 * Opens an extra window, or answers the given label when that window is already open.
 * Null when no window can be opened (all four open, a label that is not an extra
 * window's, or the shell cannot list its windows); "tab" outside the program.
 */
export async function openChartWindow(
  label?: string,
  boot?: BootRequest,
  options: OpenWindowOptions = {},
  deps: Partial<OpenWindowDeps> = {},
): Promise<string | null> {
  const d: OpenWindowDeps = { ...defaultDeps, ...deps };
  const address = options.grid ? "index.html?view=grid" : "index.html";
  if (!d.desktop()) {
    const here = typeof location !== "undefined" ? location.pathname : "/";
    d.openBrowserTab(options.grid ? `${here}?view=grid` : here);
    return "tab";
  }
  // Only the four extra labels have the windows' capability; any other label would
  // open a window whose facility calls are all refused.
  if (label !== undefined && !isExtraLabel(label)) return null;
  let open: string[];
  try {
    open = await d.openLabels();
  } catch (e) {
    d.report("Chart window error:", e);
    return null;
  }
  let target: string;
  if (label !== undefined) {
    if (open.includes(label)) return label;
    target = label;
  } else {
    const free = firstFreeExtraLabel(open);
    if (!free) return null;
    target = free;
  }
  if (boot) {
    try {
      d.writeBoot(target, encodeBootRecord(boot.root, boot.fillDays, d.now(), boot.source));
    } catch {
      // the window opens on its own defaults
    }
  }
  try {
    await d.create({ label: target, url: address, title: "Vellamont", width: 1280, height: 820, resizable: true });
  } catch (e) {
    d.report("Chart window error:", e);
    // Left behind, the record would open that symbol in the next window made within minutes.
    if (boot) d.clearBoot(target);
  }
  return target;
}
