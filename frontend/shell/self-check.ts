// Hooks the program's desktop self-check calls through the page (never loaded on a
// normal start): the bridge's answer, the history cache's round trip and the time
// of the first painted chart.

import { firstChartPaintMs } from "../chart-window/firstPaint";
import { invoke } from "../feeds/core";
import { cacheRoundTripProbe } from "../feeds/history-cache";

export function installSelfCheck(target: Window): void {
  (target as unknown as { __vmChecks?: Record<string, unknown> }).__vmChecks = {
    ping: () => invoke<string>("ping"),
    cacheRoundTrip: cacheRoundTripProbe,
    firstChartPaintMs,
  };
}
