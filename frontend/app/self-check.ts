// Hooks the program's desktop self-check (and the bridge benchmark) calls through
// the page (never loaded on a normal start): the bridge's answer, the bridge
// client itself, the history cache's round trip, the time of the first painted
// chart and the paints and pipeline runs since, a day for the chart to frame, a
// look for it to take, an action for it to run and a minute of trading for it to
// add, a settings backup through the SQL facility, page SQL that would reach
// native code, a workspace file offered as a download, the update check, an alert
// tone and the grid in front (its layout, a drawing change of one cell).

import {
  applyChartLook,
  chartDerives,
  chartLiveStep,
  chartPaints,
  chartTimings,
  firstChartPaintMs,
  frameChartDay,
  runChartAction,
} from "../chart-window/chartChecks";
import { audioClock, playAlertSound } from "../feeds/alert-sounds";
import { invoke, listen } from "../core/core";
import { cacheRoundTripProbe } from "../store/historyCache";
import { backupProbe } from "../store/settingsBackup";
import { execute, HISTORY_DB_ADDRESS, load } from "../core/sqlFacility";
import { workspaceFileName, workspaceFileText } from "../chart-window/prefs/workspaces";
import { downloadText } from "../shell/download";
import { checkForUpdate } from "../shell/updates/updater";
import { frontGrid, seedGridMinutes } from "../grid/gridChecks";
import type { GridDrawing } from "../grid/drawings/gridDrawing";
import type { FeedId } from "../market/contracts";

// Statements that would reach native code through the database library: the
// tokenizer address it would answer, a tokenizer planted at an address (as a
// literal and as bound values) and a full-text table that would call it.
const nativeCodeStatements: { query: string; values: string[] }[] = [
  { query: "SELECT hex(fts3_tokenizer('simple'))", values: [] },
  { query: "SELECT fts3_tokenizer('x', x'4142434445464748')", values: [] },
  { query: "SELECT fts3_tokenizer($1, $2)", values: ["x", "ABCDEFGH"] },
  { query: "CREATE VIRTUAL TABLE vm_check_fts USING fts3(tokenize=x)", values: [] },
];

// Each statement sent through the SQL facility as a page sends it, with the
// sentence it was refused with (null when it ran).
async function nativeCodeRefusals(): Promise<{ query: string; refused: string | null }[]> {
  await load(HISTORY_DB_ADDRESS);
  const out: { query: string; refused: string | null }[] = [];
  for (const s of nativeCodeStatements) {
    try {
      await execute(HISTORY_DB_ADDRESS, s.query, s.values);
      out.push({ query: s.query, refused: null });
    } catch (e) {
      out.push({ query: s.query, refused: e instanceof Error ? e.message : String(e) });
    }
  }
  return out;
}

// The grid in front: its layout as it would be stored (null without a grid in
// front), a drawing change of one cell as the drawing tools make it, the feed it
// reads, and what its cells show: each chart's status line and a signature of
// its series canvas (which changes when a live trade moves the last candle).
// Minutes for the grid's roots go to the history cache as a feed stores them.
function gridCellLooks() {
  const region = [...document.querySelectorAll<HTMLElement>('[aria-label="Grid of time charts"]')].find(
    (r) => r.dataset.active === "true",
  );
  return [...(region?.querySelectorAll<HTMLElement>(".vm-grid-cell") ?? [])].map((cell) => {
    const canvas = cell.querySelector<HTMLCanvasElement>('canvas[data-layer="series"]');
    let signature: number | null = null;
    if (canvas && canvas.width > 0 && canvas.height > 0) {
      const d = canvas.getContext("2d")!.getImageData(0, 0, canvas.width, canvas.height).data;
      let h = 0;
      for (let i = 0; i < d.length; i += 16) h = (h * 31 + d[i] + 7 * d[i + 1] + 13 * d[i + 2]) >>> 0;
      signature = h;
    }
    return {
      symbol: cell.dataset.symbol ?? "",
      status: cell.querySelector(".vm-grid-status")?.textContent ?? "",
      signature,
    };
  });
}

const gridChecks = {
  gridLayout: () => {
    const grid = frontGrid();
    return grid === null ? null : { label: grid.label, layout: grid.layout() };
  },
  gridDrawings: (index: number, drawings: readonly GridDrawing[]) =>
    frontGrid()?.patchDrawings(index, drawings) ?? false,
  gridChooseFeed: (feed: FeedId) => {
    const grid = frontGrid();
    grid?.chooseFeed(feed);
    return grid !== null;
  },
  gridCells: gridCellLooks,
  seedGridMinutes,
};

export function installSelfCheck(target: Window): void {
  (target as unknown as { __vmChecks?: Record<string, unknown> }).__vmChecks = {
    ping: () => invoke<string>("ping"),
    invoke,
    listen,
    cacheRoundTrip: cacheRoundTripProbe,
    firstChartPaintMs,
    chartTimings,
    chartPaints,
    chartDerives,
    chartLiveStep,
    frameChartDay,
    applyChartLook,
    runChartAction,
    checkForUpdate,
    settingsBackup: () => backupProbe(),
    nativeCodeRefusals,
    // Plays an alert tone through the page's own tone code; answers whether it was scheduled.
    playTone: (id: string) => playAlertSound(id),
    audioClock,
    ...gridChecks,
    // The file the workspace list's export writes, and what the shell told the page of it.
    exportWorkspace: async (name: string, state: Record<string, unknown>) => {
      const file = workspaceFileName(name);
      let told: (payload: unknown) => void = () => undefined;
      const answer = new Promise<unknown>((resolve) => (told = resolve));
      const off = await listen("vm-download", (payload) => told(payload));
      try {
        downloadText(file, workspaceFileText(name, state));
        const saved = await Promise.race([answer, new Promise((r) => setTimeout(() => r(null), 10_000))]);
        return { file, saved };
      } finally {
        off();
      }
    },
  };
}
