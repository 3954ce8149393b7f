// The Data tab's Databento tick download: the days field, the free cost check, the
// fill it prices, its progress with a way to stop it, and the live tick status of
// a Databento chart. The work itself is the chart feeds' own.

import type { FillStatus, TickFillPlan } from "../chartFeeds";
import { Note } from "./RailControls";

/** What the section reads and calls of the chart's tick feeds. */
export interface TickFillControls {
  readonly fill: FillStatus | null;
  /** The days field, as typed. */
  readonly days: string;
  readonly setDays: (text: string) => void;
  readonly costChecking: boolean;
  /** The last cost quote. */
  readonly plan: TickFillPlan | null;
  readonly checkCost: () => void;
  readonly startFill: () => void;
  readonly stop: () => void;
  /** The live tick feed shown, or null. */
  readonly liveFeed: "databento" | "rithmic" | null;
  /** The live status line of the tick stream. */
  readonly liveLine: string | null;
  readonly unsavedMinutes: number;
}

const troubleWords = ["unavailable", "no stored", "stream stopped", "stream lost", "did not start"];

/** Whether a live status line tells of trouble (then it is drawn red). */
export function liveLineTroubled(line: string): boolean {
  const lower = line.toLowerCase();
  return troubleWords.some((w) => lower.includes(w));
}

/** "Start fill: 3 ES days ($1.25)". */
export function startFillLabel(plan: TickFillPlan): string {
  return `Start fill: ${plan.days} ${plan.root} day${plan.days === 1 ? "" : "s"} ($${plan.usd.toFixed(2)})`;
}

export function unsavedTickLine(n: number): string {
  return `Live tick data: ${n} minute${n === 1 ? "" : "s"} unsaved, retrying.`;
}

export function TickFillSection({ tick }: { tick: TickFillControls }) {
  // Rithmic's stored-day top-up has its progress elsewhere.
  const fill = tick.fill !== null && tick.fill.source !== "rithmic" ? tick.fill : null;
  const showLive = tick.liveFeed !== null && tick.liveFeed !== "rithmic";
  const liveLine = showLive ? tick.liveLine : null;
  return (
    <>
      {fill?.running ? (
        <div className="vm-rail-row">
          <p className="vm-rail-note vm-rail-grow" data-fill-status="">
            {fill.text}
          </p>
          <button type="button" className="vm-button" onClick={tick.stop}>
            Stop
          </button>
        </div>
      ) : (
        <>
          <div className="vm-rail-row">
            <input
              className="vm-rail-input vm-data-days"
              aria-label="Tick history target days"
              inputMode="numeric"
              value={tick.days}
              onChange={(e) => tick.setDays(e.target.value.replace(/\D/g, ""))}
            />
            <span className="vm-rail-label">days</span>
            <button
              type="button"
              className="vm-button vm-rail-grow"
              disabled={tick.costChecking}
              onClick={tick.checkCost}
            >
              {tick.costChecking ? "Checking..." : "Check cost"}
            </button>
          </div>
          {tick.plan !== null ? (
            <button type="button" className="vm-button" disabled={tick.costChecking} onClick={tick.startFill}>
              {startFillLabel(tick.plan)}
            </button>
          ) : null}
          {fill !== null ? (
            <p className="vm-rail-note" data-fill-status="">
              {fill.text}
            </p>
          ) : null}
        </>
      )}
      <Note>
        Downloads executed-trade history for the charted instrument into local storage, newest days first. The cost
        check is free and nothing downloads until you press Start. Days already stored are never downloaded or billed
        again. On a Databento subscription, included history shows $0.00.
      </Note>
      <Note>Historic data stays stored in your tick history.</Note>
      {liveLine !== null && liveLine !== "" ? (
        <p className="vm-data-live" data-trouble={liveLineTroubled(liveLine) ? "" : undefined} data-live-line="">
          {liveLine}
        </p>
      ) : null}
      {showLive && tick.unsavedMinutes > 0 ? <Note>{unsavedTickLine(tick.unsavedMinutes)}</Note> : null}
    </>
  );
}
