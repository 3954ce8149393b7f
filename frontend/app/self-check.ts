// Hooks the program's desktop self-check (and the bridge benchmark) calls through
// the page (never loaded on a normal start): the bridge's answer, the bridge
// client itself, the history cache's round trip, the time of the first painted
// chart, a day for the chart to frame and a look for it to take, a settings
// backup through the SQL facility, a workspace file offered as a download, the
// update check and an alert tone.

import { applyChartLook, chartTimings, firstChartPaintMs, frameChartDay } from "../chart-window/chartChecks";
import { audioClock, playAlertSound } from "../feeds/alert-sounds";
import { invoke, listen } from "../core/core";
import { cacheRoundTripProbe } from "../store/historyCache";
import { backupProbe } from "../store/settingsBackup";
import { workspaceFileName, workspaceFileText } from "../chart-window/prefs/workspaces";
import { downloadText } from "../shell/download";
import { checkForUpdate } from "../shell/updates/updater";

export function installSelfCheck(target: Window): void {
  (target as unknown as { __vmChecks?: Record<string, unknown> }).__vmChecks = {
    ping: () => invoke<string>("ping"),
    invoke,
    listen,
    cacheRoundTrip: cacheRoundTripProbe,
    firstChartPaintMs,
    chartTimings,
    frameChartDay,
    applyChartLook,
    checkForUpdate,
    settingsBackup: () => backupProbe(),
    // Plays an alert tone through the page's own tone code; answers whether it was scheduled.
    playTone: (id: string) => playAlertSound(id),
    audioClock,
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
