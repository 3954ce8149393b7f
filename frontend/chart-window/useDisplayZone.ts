// The chart's display time zone: the zone of its `timezone` choice at the current
// instant (the computer's own for "local"), with the exchange zone's offset at the
// same instant, which the rail's "HH:MM" fields convert minutes of day with.

import { useMemo } from "react";
import { exchangeOffsetMinutes } from "../analytics/exchangeTime";
import { displayZoneOf, type DisplayZone, type HostZone } from "../chart/displayChoices";
import type { HoverTz } from "../chart/hoverText";

/** What this computer reports of its zone at an instant. */
export function hostZoneAt(instant: number): HostZone {
  const d = new Date(instant);
  let zone: string | null = null;
  let abbreviation: string | null = null;
  try {
    zone = Intl.DateTimeFormat().resolvedOptions().timeZone || null;
  } catch {
    // no zone reported: the offset alone
  }
  try {
    abbreviation =
      new Intl.DateTimeFormat("en-US", { timeZoneName: "short" })
        .formatToParts(d)
        .find((p) => p.type === "timeZoneName")?.value ?? null;
  } catch {
    // no short name: "LOCAL"
  }
  return { offset: -d.getTimezoneOffset(), zone, abbreviation };
}

export interface ChartDisplayZone extends DisplayZone {
  /** The exchange zone's offset (minutes east of UTC) at the same instant. */
  readonly exchangeOffset: number;
  /** The same zone as the canvas's hover texts take it. */
  readonly hoverTz: HoverTz;
}

export function chartDisplayZone(timezone: string, instant: number): ChartDisplayZone {
  const z = displayZoneOf(timezone, instant, hostZoneAt(instant));
  return {
    ...z,
    exchangeOffset: exchangeOffsetMinutes(instant),
    hoverTz: { zone: z.zone ?? undefined, offsetMin: z.offset, abbr: z.abbreviation },
  };
}

const HOUR_MS = 3_600_000;

/**
 * The display zone of a `timezone` choice, worked out again when the choice changes
 * and, at the next render, once an hour has passed (offsets change at the clock
 * changes).
 */
export function useDisplayZone(timezone: string): ChartDisplayZone {
  const hour = Math.floor(Date.now() / HOUR_MS);
  return useMemo(() => chartDisplayZone(timezone, hour * HOUR_MS), [timezone, hour]);
}
