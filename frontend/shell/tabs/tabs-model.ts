// The tabs of one window as plain data: restoring the main window's saved list, the
// operations of the tab strip and the menu, and the record that is saved. Side
// effects (boot records, removed keys) come back as data for the caller to carry out.

import { chartPrefsKey } from "../../store/chartKeys";
import { gridFeedKey, gridStateKey } from "../../store/gridKeys";
import { bootSources, encodeBootRecord, isTabId, type BootSource } from "../../store/windowRecords";

export const tabsKey = "tp:tabs";

export interface Tab {
  id: string;
  label: string;
  /** The user named the tab; its label no longer follows the chart's symbol. */
  custom?: true;
  /** Upper-case contract root the chart last showed (chart tabs only). */
  root?: string;
  source?: BootSource;
  kind?: "grid";
  /** Label handed to the tab's chart or grid; absent for the first tab (the window label is used). */
  instanceLabel?: string;
}

export interface TabsState {
  tabs: Tab[];
  active: string;
  next: number;
}

export type StoredTab = Omit<Tab, "instanceLabel">;

export interface TabsRecord {
  tabs: StoredTab[];
  active: string;
  next: number;
}

/** What a new chart tab or window opens on. */
export interface BootRequest {
  root: string;
  fillDays: number | null;
  source?: BootSource;
}

/** A boot record to write before the tab's chart exists. */
export interface BootWrite {
  label: string;
  text: string;
}

const firstTabId = "main";

function isSource(value: unknown): value is BootSource {
  return typeof value === "string" && (bootSources as readonly string[]).includes(value);
}

/**
 * The instance label of a tab. Tab numbers count per window, so in an extra window
 * the label carries the window's own label: "chart-2:tab-3" never shares its prefs,
 * grid or boot keys with the main window's "tab-3".
 */
export function tabInstanceLabel(windowLabel: string, id: string): string | undefined {
  if (id === firstTabId) return undefined;
  return windowLabel === "main" ? id : `${windowLabel}:${id}`;
}

/** The label a tab's chart or grid runs under. */
export function tabRunLabel(windowLabel: string, tab: Tab): string {
  return tab.instanceLabel ?? windowLabel;
}

function tabNumber(id: string): number | null {
  const m = /^tab-(\d+)$/.exec(id);
  return m ? Number(m[1]) : null;
}

/** The main window's stored tabs, or null when nothing usable is stored. */
export function restoreTabs(stored: unknown, nowMs: number): { state: TabsState; boots: BootWrite[] } | null {
  if (!stored || typeof stored !== "object") return null;
  const rec = stored as { tabs?: unknown; active?: unknown; next?: unknown };
  if (!Array.isArray(rec.tabs)) return null;
  const tabs: Tab[] = [];
  const boots: BootWrite[] = [];
  let highest = 1;
  for (const entry of rec.tabs as unknown[]) {
    if (!entry || typeof entry !== "object" || Array.isArray(entry)) continue;
    const e = entry as Record<string, unknown>;
    if (typeof e.id !== "string" || typeof e.label !== "string" || e.label === "") continue;
    if (!isTabId(e.id) || tabs.some((t) => t.id === e.id)) continue;
    const tab: Tab = { id: e.id, label: e.label };
    if (e.custom === true) tab.custom = true;
    if (e.kind === "grid") tab.kind = "grid";
    else {
      if (typeof e.root === "string" && e.root.trim() !== "") tab.root = e.root.trim().toUpperCase();
      if (isSource(e.source)) tab.source = e.source;
    }
    const n = tabNumber(e.id);
    if (n !== null) {
      tab.instanceLabel = e.id;
      highest = Math.max(highest, n);
      if (!tab.kind && tab.root) {
        boots.push({ label: e.id, text: encodeBootRecord(tab.root, null, nowMs, tab.source, true) });
      }
    }
    tabs.push(tab);
  }
  if (tabs.length === 0) return null;
  if (!tabs.some((t) => t.id === firstTabId)) tabs.unshift({ id: firstTabId, label: "Chart 1" });
  const storedNext = typeof rec.next === "number" && Number.isFinite(rec.next) ? Math.floor(rec.next) : 2;
  const next = Math.max(storedNext, highest + 1, 2);
  const active = typeof rec.active === "string" && tabs.some((t) => t.id === rec.active) ? rec.active : firstTabId;
  return { state: { tabs, active, next }, boots };
}

export interface InitialTabsInput {
  windowLabel: string;
  /** The page address asks for a grid (`view=grid`); only extra windows honour it. */
  gridQuery: boolean;
  /** What "tp:tabs" holds (read by the main window only). */
  stored: unknown;
  nowMs: number;
}

export function initialTabs(input: InitialTabsInput): { state: TabsState; boots: BootWrite[] } {
  if (input.windowLabel === "main") {
    const restored = restoreTabs(input.stored, input.nowMs);
    if (restored) return restored;
  }
  const grid = input.windowLabel !== "main" && input.gridQuery;
  const first: Tab = grid ? { id: firstTabId, label: "Grid 1", kind: "grid" } : { id: firstTabId, label: "Chart 1" };
  return { state: { tabs: [first], active: firstTabId, next: 2 }, boots: [] };
}

export function addChartTab(
  state: TabsState,
  windowLabel: string,
  boot: BootRequest | undefined,
  nowMs: number,
): { state: TabsState; boot?: BootWrite } {
  const id = `tab-${state.next}`;
  const instanceLabel = tabInstanceLabel(windowLabel, id) as string;
  const tab: Tab = { id, label: boot ? boot.root : `Chart ${state.next}`, instanceLabel };
  const next: TabsState = { tabs: [...state.tabs, tab], active: id, next: state.next + 1 };
  if (!boot) return { state: next };
  const text = encodeBootRecord(boot.root, boot.fillDays, nowMs, boot.source);
  return { state: next, boot: { label: instanceLabel, text } };
}

export function addGridTab(state: TabsState, windowLabel: string): TabsState {
  const id = `tab-${state.next}`;
  const tab: Tab = { id, label: `Grid ${state.next}`, kind: "grid", instanceLabel: tabInstanceLabel(windowLabel, id) };
  return { tabs: [...state.tabs, tab], active: id, next: state.next + 1 };
}

/** Null while the window has one tab; else the new state and the stored keys to remove. */
export function closeTab(state: TabsState, id: string): { state: TabsState; removeKeys: string[] } | null {
  if (state.tabs.length <= 1) return null;
  const index = state.tabs.findIndex((t) => t.id === id);
  if (index < 0) return null;
  const closed = state.tabs[index];
  const tabs = state.tabs.filter((t) => t.id !== id);
  const active = state.active === id ? tabs[Math.max(0, index - 1)].id : state.active;
  const label = closed.instanceLabel;
  const removeKeys = !label
    ? []
    : closed.kind === "grid"
      ? [gridStateKey(label), gridFeedKey(label)]
      : [chartPrefsKey(label)];
  return { state: { ...state, tabs, active }, removeKeys };
}

export function selectTab(state: TabsState, id: string): TabsState {
  return state.active === id || !state.tabs.some((t) => t.id === id) ? state : { ...state, active: id };
}

/** Commits a rename: a blank draft keeps the label. */
export function renameTab(state: TabsState, id: string, draft: string): TabsState {
  const label = draft.trim();
  if (label === "") return state;
  return { ...state, tabs: state.tabs.map((t) => (t.id === id ? { ...t, label, custom: true } : t)) };
}

/** A chart's report of its symbol ("Chart" when it has none) and feed. */
export function reportSymbol(state: TabsState, id: string, symbol: string, source: string | undefined): TabsState {
  const tab = state.tabs.find((t) => t.id === id);
  if (!tab) return state;
  const label = tab.custom ? tab.label : symbol;
  const root = symbol === "Chart" ? tab.root : symbol;
  const feed = isSource(source) ? source : undefined;
  if (label === tab.label && root === tab.root && feed === tab.source) return state;
  const updated: Tab = { ...tab, label };
  if (root === undefined) delete updated.root;
  else updated.root = root;
  if (feed === undefined) delete updated.source;
  else updated.source = feed;
  return { ...state, tabs: state.tabs.map((t) => (t.id === id ? updated : t)) };
}

/** What the main window saves: instance labels are derived again on restore. */
export function tabsRecord(state: TabsState): TabsRecord {
  const tabs = state.tabs.map((t) => {
    const out: StoredTab = { id: t.id, label: t.label };
    if (t.custom) out.custom = true;
    if (t.root) out.root = t.root;
    if (t.source) out.source = t.source;
    if (t.kind) out.kind = t.kind;
    return out;
  });
  return { tabs, active: state.active, next: state.next };
}
