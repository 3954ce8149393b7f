// The chart's reads put to work for the window: the replay's tape, every read
// (handed to the alerts engine and the plans through refs made before them), the
// debrief card, and the Zare'v Udiv's props with its tab requests, notes and
// plans.

import { useCallback, useMemo, useRef, useState } from "react";
import type { AlertRef } from "../analytics/alerts";
import type { Bracket } from "../analytics/balanceAreas";
import type { CompassRead } from "../analytics/compass";
import { readDayPlans } from "../analytics/gamePlans";
import { liqKnobsOf, readCalibration, readKnobsOf, tempoKnobsOf } from "../analytics/knobs";
import { profileDayKey, profileDayKeys } from "../analytics/journal";
import type { ChartDataset } from "../chart/chartDefaults";
import type { ChartDerived } from "../chart/derive/pipeline";
import { readStore } from "../store/stores";
import type { ToastFn } from "../shell/ui/toast";
import type { CrowsNestProps } from "./panel/CrowsNest";
import type { PlanTabData } from "./panel/PlanTab";
import { nestSignalsOf, nestTabBadges, type NestTaken, type NestTakenKey } from "./panel/readRules";
import type { ChartViewPrefs } from "./prefs/viewPrefs";
import { useChartReads, type ChartReadKnobs, type UseChartReadsArgs } from "./reads/useChartReads";
import { nearestWeak, type ChartReferences } from "./references/chartReferences";
import { replayRuns } from "./replay/replayController";
import { useDebrief } from "./replay/useDebrief";
import { useReplayTape, type ChartReplay } from "./replay/useReplay";
import type { useChartLive } from "./useChartLive";
import { useJournalTab } from "./useJournalTab";

type Ref<T> = { current: T };

/** What the alerts engine and the plans read of the reads between renders. */
export interface InsightRefs {
  readonly compassRef: Ref<CompassRead | null>;
  readonly bracketsRef: Ref<{ active: Bracket | null; brackets: readonly Bracket[] } | null>;
  readonly debriefOnRef: Ref<boolean>;
  readonly camReplayRef: Ref<boolean>;
  /** The levels the alerts engine sweeps: the untested references, the confluence clusters, the prior-period levels. */
  readonly sweepRef: Ref<readonly AlertRef[]>;
  readonly sweepLevels: () => readonly AlertRef[];
  /** The nearest weak reference above and below the current price (the plans' weakAbove and weakBelow). */
  readonly weakRef: Ref<{ above?: number; below?: number } | null>;
}

/** The chart's insight refs, one set per chart, filled on every render. */
export function useInsightRefs(): InsightRefs {
  const [refs] = useState<InsightRefs>(() => {
    const sweepRef: Ref<readonly AlertRef[]> = { current: [] };
    return {
      compassRef: { current: null },
      bracketsRef: { current: null },
      debriefOnRef: { current: false },
      camReplayRef: { current: false },
      sweepRef,
      sweepLevels: () => sweepRef.current,
      weakRef: { current: null },
    };
  });
  return refs;
}

/** The chart's references as its reads take them: the untested levels and the weak stacks. */
export type ReadReferences = Pick<ChartReferences, "sweepLevels" | "weakStacks">;

export interface UseInsightReadsArgs extends Omit<UseChartReadsArgs, "untested" | "weakStacks"> {
  /** Null while the chart builds no references. */
  readonly references: ReadReferences | null;
  readonly refs: InsightRefs;
}

/**
 * The chart's reads over its references, and what the alerts engine and the
 * plans read of them put into the chart's refs: the compass, the brackets, the
 * swept levels and the nearest weak references.
 */
export function useInsightReads(args: UseInsightReadsArgs) {
  const { references, refs, ...rest } = args;
  const reads = useChartReads({ ...rest, untested: references?.sweepLevels, weakStacks: references?.weakStacks });
  const price = rest.derived?.currentPrice;
  const hasRefs = references !== null;
  const weak = useMemo(
    () => (hasRefs ? nearestWeak(reads.sweepLevels, price) : null),
    [hasRefs, reads.sweepLevels, price],
  );
  refs.compassRef.current = reads.compass;
  refs.bracketsRef.current = { active: reads.balance.result.active, brackets: reads.balance.result.brackets };
  refs.sweepRef.current = reads.sweepLevels;
  refs.weakRef.current = weak;
  return reads;
}

type ChartLive = ReturnType<typeof useChartLive>;

export interface UseChartInsightArgs {
  readonly view: ChartDerived | null;
  readonly dataset: ChartDataset;
  readonly prefs: ChartViewPrefs;
  readonly setPrefs: (patch: Partial<ChartViewPrefs>) => void;
  readonly replay: ChartReplay;
  readonly refs: InsightRefs;
  /** The chart's references, null while it builds none. */
  readonly references: ReadReferences | null;
  readonly live: ChartLive;
  readonly precision: number;
  readonly tickSize: number;
  readonly toast: ToastFn;
  /** The chart's symbol root for its stores, null while it has none. */
  readonly storeRoot: string | null;
  readonly storeToken: string;
  /** The chart's area, whose top canvas is a note's picture. */
  readonly chartArea: () => ParentNode | null;
  /** Adds a manual line (a level clicked in the panel). */
  readonly onAddLine: (price: number, label: string, note?: string) => void;
  /** The window's requests to the panel (the palette's among them) and how one is made. */
  readonly nestSignals: NestTaken;
  readonly signalNest: (request: NestTakenKey) => void;
}

const readKnobsOnce = (): ChartReadKnobs => {
  const values = readCalibration((key) => readStore(key));
  return { read: readKnobsOf(values), liq: liqKnobsOf(values), tempo: tempoKnobsOf(values) };
};

export function useChartInsight(args: UseChartInsightArgs) {
  const { view, dataset, prefs, setPrefs, replay, refs, live, precision, tickSize, toast } = args;
  const [knobs] = useState(readKnobsOnce);
  const runs = replayRuns(replay.state);
  const tape = useReplayTape(replay, dataset.sessions, view, prefs.afterCloseOn);
  const feedLive = live.frame.live;
  const ibLive = live.feeds.ib.ibLive;

  const reads = useInsightReads({
    derived: view,
    prefs,
    precision,
    tickSize,
    live: feedLive,
    replayOn: runs,
    knobs,
    symbol: prefs.ibContract,
    references: args.references,
    refs,
  });
  refs.debriefOnRef.current = replay.state.debriefOn;
  refs.camReplayRef.current = replay.state.cameraOn;

  // The plans of the reviewed day, for the debrief card.
  const focusProfile = view?.dayFocusProfile;
  const focusDay = profileDayKey(focusProfile);
  const { debriefOn } = replay.state;
  const planRows = useMemo(
    () =>
      debriefOn && args.storeRoot !== null && focusDay !== null
        ? readDayPlans(readStore, args.storeRoot, focusDay)
        : [],
    [debriefOn, args.storeRoot, focusDay],
  );
  const { journal, setJournal } = live.chart;
  const debrief = useDebrief({
    replay,
    tape,
    derived: view,
    sessions: dataset.sessions,
    prefs,
    setPrefs,
    precision,
    liqKnobs: knobs.liq,
    tempoKnobs: knobs.tempo,
    pushawayLetters: knobs.read.pushawayLetters,
    toast,
    storeRoot: args.storeRoot,
    storeToken: args.storeToken,
    setJournal,
    planRows,
    ibLive,
  });

  // The counters of the panel's tab requests it served.
  const ask = args.signalNest;
  const [taken, setTaken] = useState<NestTaken>(nestTabBadges);
  const onNestTaken = useCallback(
    (key: NestTakenKey, value: number) => setTaken((t) => (value > t[key] ? { ...t, [key]: value } : t)),
    [],
  );

  // The notes tab: its chosen day (none follows the selected session).
  const [chosenDay, setChosenDay] = useState<string | null>(null);
  const mainProfiles = view?.mainProfiles;
  const dayKeys = useMemo(() => (mainProfiles ? profileDayKeys(mainProfiles) : []), [mainProfiles]);
  const lastPrice = live.frame.livePrice ?? view?.currentPrice ?? focusProfile?.close ?? null;
  const controller = replay.controller;
  const journalTab = useJournalTab({
    journal: [journal, setJournal],
    symbol: args.storeRoot ?? dataset.instrument,
    precision,
    dayKeys,
    sessionDay: focusDay,
    chosenDay,
    onChooseDay: setChosenDay,
    lastPrice,
    snapOn: prefs.notesSnapOn,
    onToggleSnap: (notesSnapOn) => setPrefs({ notesSnapOn }),
    compass: reads.compass,
    chartArea: args.chartArea,
    background: view?.theme.bg ?? "#000000",
    onOpenDebrief: () => controller.startDebriefReplay(),
    toast,
  });

  const plans = live.chart.plans;
  const ops = live.chart.planOps;
  const planTab = useMemo<PlanTabData>(
    () => ({
      scenarios: plans.plans,
      currentPrice: lastPrice,
      makeDraft: ops.makePlanDraft,
      onSave: ops.savePlan,
      onArm: (id) => void ops.armPlan(id),
      onSaveAndArm: (plan) => void ops.saveAndArmPlan(plan),
      onDisarm: ops.disarmPlan,
      onDuplicate: ops.duplicatePlan,
      onRemove: ops.removePlan,
      outcomesOn: prefs.planOutcomesOn,
      onToggleOutcomes: (planOutcomesOn) => setPrefs({ planOutcomesOn }),
      onOutcome: ops.recordOutcome,
      backlog: plans.backlog,
      onBacklogOutcome: ops.recordBacklogOutcome,
    }),
    [plans, ops, lastPrice, prefs.planOutcomesOn, setPrefs],
  );

  // The unseen fires: their day becomes the selected session and the notes open on it.
  const { unseenFires, clearUnseen } = live.chart;
  const latest = useRef({ view, setPrefs, ask });
  latest.current = { view, setPrefs, ask };
  const openUnseenFires = useCallback(() => {
    if (unseenFires === null) return;
    const { view: v, setPrefs: set, ask: request } = latest.current;
    clearUnseen();
    const day = unseenFires.dayKey;
    const index = v ? profileDayKeys(v.mainProfiles).indexOf(day) : -1;
    set(index >= 0 ? { selIndex: index, insightsOpen: true } : { insightsOpen: true });
    setChosenDay(day);
    request("journal");
  }, [unseenFires, clearUnseen]);
  const alertsChip = unseenFires !== null ? { count: unseenFires.count, onOpen: openUnseenFires } : undefined;

  /** The Morning Brief's Arm: the next plan's fields wait, the panel opens on a new draft. */
  const { draftFromBrief } = ops;
  const armFromBrief = useCallback(
    (arm: Parameters<typeof draftFromBrief>[0], text: string) => {
      draftFromBrief(arm, text);
      setPrefs({ insightsOpen: true });
      ask("plan");
    },
    [draftFromBrief, setPrefs, ask],
  );

  const composite = prefs.view === "composite";
  const onAddLine = args.onAddLine;
  const onJumpToSession = useCallback((index: number) => controller.startCameraReplay(index, 570), [controller]);
  const dock: CrowsNestProps | null =
    view === null || view.focusProfile === undefined
      ? null
      : {
          profile: view.focusProfile,
          isComposite: composite,
          precision,
          metric: prefs.metric,
          read: reads.read,
          compass: reads.compass,
          ...nestSignalsOf(args.nestSignals),
          nestTaken: taken,
          onNestTaken,
          onLevelClick: (price, label, _flag, note) => onAddLine(price, label, note),
          whatNext: reads.whatNext,
          magnet: reads.magnet,
          livePhase: reads.livePhase,
          cessationLine: reads.cessationLine,
          timeTravel: reads.timeTravel,
          dayCharacter: reads.dayCharacter,
          confluence: reads.confluence,
          analogs: reads.analogs,
          onJumpToSession,
          journalTab,
          planTab,
          vwapLine: reads.vwapLine,
          bracketLine: reads.bracketLine,
          bracketStats: reads.bracketStats,
          balanceAreas: reads.balanceAreas,
          spliceNote: null,
        };

  return {
    reads,
    tape,
    debrief,
    dock,
    alertsChip,
    armFromBrief,
    /** Closing the panel forgets the notes' chosen day. */
    onDockClosed: useCallback(() => setChosenDay(null), []),
  };
}

export type ChartInsight = ReturnType<typeof useChartInsight>;
