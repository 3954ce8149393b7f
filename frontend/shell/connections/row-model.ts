// What a connection row shows, decided without the DOM: which of its cases
// applies, the connected line, and the IB failure guide with its report and mail
// link.

import type { FeedId } from "../../feeds/feeds-record";
import {
  classifyIbError,
  diagnoseIbProbe,
  ibConnectionReport,
  type DoctorProbe,
  type GuidanceRecord,
} from "../../feeds/ib-guidance";
import { isLoopbackHost } from "../../feeds/ib-requests";
import type { FeedConnState, FeedLight, FeedPresence } from "../../feeds/presence";

export type RowCase =
  "desktop-only" | "connecting" | "on" | "ib-failed" | "databento-failed" | "databento-key" | "rithmic" | "off";

/** The first case that applies to a row. */
export function rowCase(feed: FeedId, phase: FeedLight, live: FeedConnState, desktop: boolean): RowCase {
  if (!desktop) return "desktop-only";
  if (phase === "connecting") return "connecting";
  if (phase === "on") return "on";
  if (phase === "failed" && feed === "ib") return "ib-failed";
  if (phase === "failed" && feed === "databento") return "databento-failed";
  if (feed === "databento" && (live.keySaved === false || live.keyEditing === true)) return "databento-key";
  if (feed === "rithmic") return "rithmic";
  return "off";
}

export function connectedLine(feed: FeedId, live: FeedConnState, presence: FeedPresence): string {
  let head = "Connected";
  if (feed === "ib" && typeof live.port === "number") head = `Connected on port ${live.port}`;
  else if (feed === "rithmic" && presence.rithmicPractice) head = "Connected (Rithmic Test)";
  const streaming = live.streaming ?? [];
  return streaming.length > 0 ? `${head} · streaming ${streaming.join(", ")}` : head;
}

export interface IbFailureView {
  guide: GuidanceRecord;
  /** The guide's steps without its own pointers to the full guide and to support. */
  steps: string[];
  /** This computer's address, when the Gateway on another computer must be told it. */
  address: string | null;
  report: string;
  mailto: string;
}

const hiddenStepStarts = ["The full guide is at", "Still stuck?"];

function probeOf(value: unknown): DoctorProbe | null {
  return typeof value === "object" && value !== null && Array.isArray((value as DoctorProbe).ports)
    ? (value as DoctorProbe)
    : null;
}

export function ibFailureView(live: FeedConnState, nowMs: number, supportAddress: string): IbFailureView {
  const probe = probeOf(live.probe);
  const error = live.error ?? null;
  const guide = probe ? diagnoseIbProbe(probe) : classifyIbError({ health: "down", lastError: error, nowMs });
  const steps = guide.steps.filter((s) => !hiddenStepStarts.some((start) => s.startsWith(start)));
  const address =
    probe?.localAddress && !isLoopbackHost(probe.host) && (guide.id === "api-rejected" || guide.id === "api-stalled")
      ? probe.localAddress
      : null;
  const report = probe
    ? ibConnectionReport(probe, guide)
    : [
        "Vellamont connection report",
        `Verdict: ${guide.title}`,
        ...(error ? [`Live connect error: ${error}`] : []),
      ].join("\n");
  const mailto =
    `mailto:${supportAddress}?subject=${encodeURIComponent("Vellamont connection report")}` +
    `&body=${encodeURIComponent(report)}`;
  return { guide, steps, address, report, mailto };
}
