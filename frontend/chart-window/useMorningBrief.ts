// The chart's Morning Brief: built only while its dialog is open, again when the
// profiles, their session bars, the read settings or the weak stacks change, and
// never stored. The base rates keep their per-day work in a cache for the chart's
// life, so that opening the brief again on the same sessions recounts nothing old.

import { useMemo, useRef, useState } from "react";
import { newBaseRateCache } from "../analytics/baseRates";
import { exchangeTimeZone } from "../analytics/exchangeTime";
import { readCalibration, readKnobsOf } from "../analytics/knobs";
import type { WeakStack } from "../analytics/magnets";
import { buildMorningBrief, type MorningBrief } from "../analytics/morningBrief";
import { sessionBars } from "../analytics/sessions";
import type { ChartDerived } from "../chart/derive/pipeline";
import { readStore } from "../store/stores";

export interface MorningBriefInput {
  open: boolean;
  view: ChartDerived | null;
  symbol: string;
  precision: number;
  /** The newest session is today's, still trading. */
  lastIsDeveloping: boolean;
  /** The chart's after-close switch: off leaves closed days out of a session's bars, as the profiles do. */
  afterCloseOn: boolean;
  weakStacks?: readonly WeakStack[];
}

const noStacks: readonly WeakStack[] = Object.freeze([]);

/** The local date and time with short month, day, two-digit hour and minute. */
function generatedText(nowMs: number): string {
  return new Date(nowMs).toLocaleString(undefined, {
    month: "short",
    day: "numeric",
    hour: "2-digit",
    minute: "2-digit",
  });
}

export function useMorningBrief(input: MorningBriefInput): MorningBrief | null {
  const { open, view, symbol, precision, lastIsDeveloping, afterCloseOn, weakStacks = noStacks } = input;
  const cache = useRef(newBaseRateCache());
  // The read settings are in local storage: read once, when the chart starts.
  const [readKnobs] = useState(() => readKnobsOf(readCalibration((key) => readStore(key))));

  const sessions = view?.sessionsInView;
  const active = view?.activeWindow;
  const bars = useMemo(() => {
    if (!sessions || !active) return null;
    // The same bars the chart's profiles were built from, so the lists keep their identity.
    return sessions.map((_, i) => sessionBars(sessions, i, active.start, active.end, exchangeTimeZone, !afterCloseOn));
  }, [sessions, active, afterCloseOn]);

  const profiles = view?.mainProfiles;
  return useMemo(() => {
    if (!open || !profiles || !bars) return null;
    return buildMorningBrief(profiles, {
      symbol,
      lastIsDeveloping,
      precision,
      now: generatedText(Date.now()),
      sessionBars: bars,
      readKnobs,
      weakStacks,
      baseRateCache: cache.current,
    });
  }, [open, profiles, bars, symbol, lastIsDeveloping, precision, readKnobs, weakStacks]);
}
