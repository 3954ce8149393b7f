// The chart's reads for a component: each read memoised on the values it reads
// (so a pointer move or a style change recomputes none, and a live batch only
// what reads the newest session), the header's chips with their change events,
// and the values the alerts engine and the plans read between renders.

import { useEffect, useMemo, useRef } from "react";
import { newBaseRateCache } from "../../analytics/baseRates";
import { balanceChip } from "../../analytics/balanceAreas";
import { findAnalogDays } from "../../analytics/analogDays";
import type { CompassRead } from "../../analytics/compass";
import { exchangeTimeZone } from "../../analytics/exchangeTime";
import type { LiqKnobs, ReadKnobs, TempoKnobs } from "../../analytics/knobs";
import { sessionBars } from "../../analytics/sessions";
import { anomalyRows, type StatusChip } from "../../analytics/statusChips";
import { shortUsDate } from "../../chart/chartDefaults";
import type { ChartDerived } from "../../chart/derive/pipeline";
import { eventsLog, nextId, type LoggedEvent } from "../../feeds/events-log";
import { formatPrice } from "../../market/format";
import type { ChartViewPrefs } from "../prefs/viewPrefs";
import {
  balanceAreasOf,
  balanceOverlayOf,
  balanceReadsOf,
  balanceStyleOf,
  baseRatesOf,
  bracketPanelOf,
  cessationLineOf,
  compassOf,
  completedSessions,
  confluenceOf,
  dayCharacterIds,
  dayReadOf,
  ibConeOf,
  livePhaseOf,
  magnetOddsOf,
  magnetsOf,
  newChips,
  statusChipsOf,
  sweepLevelsOf,
  vwapLineOf,
  whatNextOf,
  type RotationalCache,
  type SweepLevel,
  type UntestedRef,
  type WeakStackRef,
} from "./chartReads";

export interface ChartReadKnobs {
  readonly read: ReadKnobs;
  readonly liq: LiqKnobs;
  readonly tempo: TempoKnobs;
}

export interface UseChartReadsArgs {
  readonly derived: ChartDerived | null;
  readonly prefs: ChartViewPrefs;
  readonly precision: number;
  readonly tickSize: number;
  /** The IB feed is live or the tick stream is on: the newest session is still developing. */
  readonly live: boolean;
  /** A camera or a debrief replay runs. */
  readonly replayOn: boolean;
  readonly knobs: ChartReadKnobs;
  /** The chart's untested references and weak stacks; empty until the references give them. */
  readonly untested?: readonly UntestedRef[];
  readonly weakStacks?: readonly WeakStackRef[];
  /** Who the chip changes are published for: the IB ticker and the live journal day. */
  readonly symbol: string;
  readonly liveDay?: string | null;
  /** Test seams. */
  readonly publish?: (event: LoggedEvent) => void;
  readonly now?: () => number;
}

const none: readonly never[] = Object.freeze([]);

export function useChartReads(args: UseChartReadsArgs) {
  const { derived, prefs, precision, tickSize, live, replayOn, knobs } = args;
  const untested = args.untested ?? none;
  const weakStacks = args.weakStacks ?? none;
  const composite = prefs.view === "composite";
  const profiles = derived?.mainProfiles ?? none;
  const sessions = derived?.sessionsInView ?? none;
  const focusIndex = derived?.focusIndex ?? -1;
  const lastIndex = profiles.length - 1;
  const w = derived?.activeWindow;
  const afterCloseOn = prefs.afterCloseOn;
  const now = args.now ?? Date.now;

  // Each session's bars inside the window, as the profiles were built from them.
  const windowBars = useMemo(
    () =>
      w === undefined
        ? none
        : sessions.map((_, i) => sessionBars(sessions, i, w.start, w.end, exchangeTimeZone, !afterCloseOn)),
    [sessions, w, afterCloseOn],
  );
  const focusBars = windowBars[focusIndex] ?? none;
  const overnight = derived?.focusOvernight();
  const { openFramework } = prefs;

  // A new derived view (a style change makes one) is no new input of the day read.
  const hasView = derived !== null;
  const read = useMemo(
    () =>
      !hasView
        ? null
        : dayReadOf({
            composite,
            profiles,
            focusIndex,
            focusBars,
            overnight,
            precision,
            tickSize,
            replayOn,
            live,
            openFramework,
            readKnobs: knobs.read,
          }),
    [
      hasView,
      composite,
      profiles,
      focusIndex,
      focusBars,
      overnight,
      precision,
      tickSize,
      replayOn,
      live,
      openFramework,
      knobs.read,
    ],
  );

  const cache = useRef(newBaseRateCache());
  const { lvnInteriorMax, lvnEdgeMax } = prefs;
  const lvnPrefs = useMemo(() => ({ lvnInteriorMax, lvnEdgeMax }), [lvnInteriorMax, lvnEdgeMax]);
  const pushaway = knobs.read.pushawayLetters;
  const rates = useMemo(
    () => baseRatesOf(profiles, windowBars, live, lvnPrefs, pushaway, cache.current),
    [profiles, windowBars, live, lvnPrefs, pushaway],
  );
  const whatNext = useMemo(
    () => whatNextOf(rates, focusIndex, read, composite, openFramework),
    [rates, focusIndex, read, composite, openFramework],
  );
  const phase = useMemo(() => livePhaseOf(profiles), [profiles]);
  const ladder = useMemo(
    () => magnetsOf(profiles, phase, lvnPrefs, knobs.read, weakStacks),
    [profiles, phase, lvnPrefs, knobs.read, weakStacks],
  );
  const magnet = useMemo(() => ({ map: ladder, odds: magnetOddsOf(rates) }), [ladder, rates]);
  const periodRefs = useMemo(() => derived?.weeklyRefs() ?? none, [derived]);
  const confluence = useMemo(
    () => confluenceOf(profiles, ladder, periodRefs, untested, precision),
    [profiles, ladder, periodRefs, untested, precision],
  );

  const keys = useMemo(() => sessions.map((s) => s.key), [sessions]);
  const completed = useMemo(() => completedSessions(profiles, keys, live), [profiles, keys, live]);
  const lastProfile = profiles[lastIndex];
  const letterSize =
    lastProfile !== undefined
      ? (lastProfile.config.tickSize || tickSize) * Math.max(1, lastProfile.config.ticksPerLevel || 1)
      : tickSize;
  const price = derived?.currentPrice;
  const balance = useMemo(
    () => balanceReadsOf(completed, letterSize, live, price),
    [completed, letterSize, live, price],
  );
  const fmt = useMemo(() => (v: number) => formatPrice(v, precision), [precision]);
  const balanceStrip = composite || !prefs.balanceStripOn ? null : balanceChip(balance.position, fmt, shortUsDate);
  const bracketPanel = useMemo(
    () => bracketPanelOf(balance, focusIndex, lastIndex, live, fmt),
    [balance, focusIndex, lastIndex, live, fmt],
  );
  const balanceAreas = useMemo(() => balanceAreasOf(balance, composite), [balance, composite]);
  const { balanceOverlayOn, bmShow } = prefs;
  const balanceOverlay = useMemo(
    () => balanceOverlayOf(balance, composite, { balanceOverlayOn, bmShow }),
    [balance, composite, balanceOverlayOn, bmShow],
  );
  const theme = derived?.theme;
  const { bmFillColor, bmFillOpacity, bmEdgeColor, bmEdgeWidth, bmRangeColor, bmRangeWidth, bmFade, chartMode } = prefs;
  const balanceStyle = useMemo(
    () =>
      theme === undefined
        ? undefined
        : balanceStyleOf(
            { bmFillColor, bmFillOpacity, bmEdgeColor, bmEdgeWidth, bmRangeColor, bmRangeWidth, bmFade, chartMode },
            theme,
          ),
    [theme, bmFillColor, bmFillOpacity, bmEdgeColor, bmEdgeWidth, bmRangeColor, bmRangeWidth, bmFade, chartMode],
  );

  const compass = useMemo<CompassRead | null>(
    () =>
      compassOf({
        profiles,
        currentPrice: price,
        position: balance.position,
        confluence,
        ladder,
        phase,
        developing: replayOn || live,
        // The compass's minute of day is read when its inputs change, not on a clock of its own.
        nowMs: now(),
      }),
    // eslint-disable-next-line react-hooks/exhaustive-deps -- `now` is the clock read once per recompute, not an input.
    [profiles, price, balance.position, confluence, ladder, phase, replayOn, live],
  );

  const analogs = useMemo(
    () => (read === null ? null : findAnalogDays(profiles, focusIndex, { lastIsDeveloping: live })),
    [read, profiles, focusIndex, live],
  );
  const focusProfile = profiles[focusIndex];
  const vwapLine = useMemo(() => vwapLineOf(focusProfile, composite, precision), [focusProfile, composite, precision]);
  const cessationLine = useMemo(() => cessationLineOf(focusProfile, precision), [focusProfile, precision]);

  // Status chips, with the rotational memo kept while the session stays the same.
  const rot = useRef<RotationalCache | null>(null);
  const lastKey = sessions[lastIndex]?.key ?? "";
  const priorBars = useMemo(() => {
    const s = sessions[lastIndex];
    return s?.overnight;
  }, [sessions, lastIndex]);
  const chips = useMemo(() => {
    const r = statusChipsOf(
      {
        profiles,
        focusIndex,
        focusBars,
        live,
        tempoKnobs: knobs.tempo,
        readKnobs: knobs.read,
        priorBars,
        phase,
      },
      rot.current,
      lastKey,
    );
    rot.current = r.rotational;
    return r.chips;
  }, [profiles, focusIndex, focusBars, live, knobs.tempo, knobs.read, priorBars, phase, lastKey]);
  const onLast = focusIndex === lastIndex;
  const header = useMemo(
    () => (composite || !onLast ? none : chips.filter((c) => !dayCharacterIds.includes(c.id))),
    [chips, composite, onLast],
  );
  const dayCharacter = useMemo(
    () => (composite || !onLast ? null : anomalyRows(chips.filter((c) => dayCharacterIds.includes(c.id)))),
    [chips, composite, onLast],
  );

  // Every chip that was not there before is published once.
  const seen = useRef<ReadonlySet<string>>(new Set());
  const latest = useRef(args);
  latest.current = args;
  useEffect(() => {
    const fresh = newChips(seen.current, chips);
    seen.current = new Set(chips.map((c) => c.id));
    const a = latest.current;
    const publish = a.publish ?? ((e: LoggedEvent) => eventsLog.publish(e));
    for (const c of fresh) publish(chipEvent(c, a.symbol, a.liveDay ?? "", (a.now ?? Date.now)()));
  }, [chips]);

  const { ibConeOn, ibConeMode, ibConeDays, ibZoneUpColor, ibZoneDownColor, ibZoneFillOpacity, ibZoneLineWidth } =
    prefs;
  const dayGroups = derived?.dayGroups;
  const ibCone = useMemo(
    () =>
      dayGroups === undefined
        ? null
        : ibConeOf(dayGroups, composite, {
            ibConeOn,
            ibConeMode,
            ibConeDays,
            ibZoneUpColor,
            ibZoneDownColor,
            ibZoneFillOpacity,
            ibZoneLineWidth,
          }),
    [
      dayGroups,
      composite,
      ibConeOn,
      ibConeMode,
      ibConeDays,
      ibZoneUpColor,
      ibZoneDownColor,
      ibZoneFillOpacity,
      ibZoneLineWidth,
    ],
  );

  const priorLines = useMemo(() => derived?.priorLevelLines() ?? none, [derived]);
  const sweepLevels = useMemo<readonly SweepLevel[]>(
    () => sweepLevelsOf(untested, confluence, priorLines, precision),
    [untested, confluence, priorLines, precision],
  );

  return {
    read,
    compass,
    whatNext,
    magnet,
    livePhase: phase?.phase ?? null,
    cessationLine,
    timeTravel: !composite && replayOn,
    confluence,
    analogs,
    vwapLine,
    bracketLine: bracketPanel.bracketLine,
    bracketStats: bracketPanel.bracketStats,
    balanceAreas,
    dayCharacter,
    headerChips: header,
    balanceStrip,
    balance,
    balanceOverlay,
    balanceStyle,
    ibCone,
    sweepLevels,
  };
}

export type ChartReads = ReturnType<typeof useChartReads>;

function chipEvent(c: StatusChip, symbol: string, day: string, at: number): LoggedEvent {
  return {
    id: nextId(at),
    kind: "chip-change",
    at,
    day,
    symbol,
    label: c.text,
    meta: { chipId: c.id, tone: c.tone },
  };
}
