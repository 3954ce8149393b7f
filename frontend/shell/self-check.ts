// Hooks the program's desktop self-check calls through the page (never loaded on a
// normal start): the bridge's answer, the history cache's round trip, the time of
// the first painted chart and a day for the chart to frame.

import { chartTimings, firstChartPaintMs, frameChartDay } from "../chart-window/chartChecks";
import { invoke } from "../feeds/core";
import { cacheRoundTripProbe } from "../feeds/history-cache";

export function installSelfCheck(target: Window): void {
  (target as unknown as { __vmChecks?: Record<string, unknown> }).__vmChecks = {
    ping: () => invoke<string>("ping"),
    cacheRoundTrip: cacheRoundTripProbe,
    firstChartPaintMs,
    chartTimings,
    frameChartDay,
  };
}
