// Hooks the program's desktop self-check calls through the page (never loaded on a
// normal start): the bridge's answer, the history cache's round trip, the time of
// the first painted chart, a day for the chart to frame and a look for it to take,
// a settings backup through the SQL facility and a workspace file offered as a
// download.

import { applyChartLook, chartTimings, firstChartPaintMs, frameChartDay } from "../chart-window/chartChecks";
import { invoke, listen } from "../feeds/core";
import { cacheRoundTripProbe } from "../feeds/history-cache";
import { backupProbe } from "../feeds/settings-backup";
import { workspaceFileName, workspaceFileText } from "../feeds/workspaces";
import { downloadText } from "./download";

export function installSelfCheck(target: Window): void {
  (target as unknown as { __vmChecks?: Record<string, unknown> }).__vmChecks = {
    ping: () => invoke<string>("ping"),
    cacheRoundTrip: cacheRoundTripProbe,
    firstChartPaintMs,
    chartTimings,
    frameChartDay,
    applyChartLook,
    settingsBackup: () => backupProbe(),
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
