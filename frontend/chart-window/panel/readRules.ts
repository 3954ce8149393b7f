// What the panel and its read tab decide on their own: which tab a request
// opens, the compass card's texts and glyphs, the state line, the single-print
// wording, the session numbers and the lines "Copy read" puts on the clipboard.
// The records come from the analytics; these rules only route and word them.

import {
  phaseTexts,
  type CompassClass,
  type CompassFactor,
  type CompassRead,
  type CompassSide,
  type DayTypeRead,
  type GradedSinglePrint,
  type Profile,
} from "../../analytics";
import type { HelpCardKey } from "../../shell/ui";
import { formatPrice } from "../../market/format";

// ---------------------------------------------------------------------------
// Tabs and tab requests

export type NestTab = "read" | "stats" | "levels" | "plan" | "journal" | "learn";
export type NestTakenKey = "journal" | "learn" | "plan" | "compass";
export type NestTaken = Readonly<Record<NestTakenKey, number>>;

/** The taken counters a chart window starts from. */
export const nestTabBadges: NestTaken = Object.freeze({ journal: 0, learn: 0, plan: 0, compass: 0 });

export const nestTabs: readonly { id: NestTab; label: string; card: HelpCardKey }[] = [
  { id: "read", label: "Read", card: "drawerRead" },
  { id: "stats", label: "Stats", card: "drawerStats" },
  { id: "levels", label: "Levels", card: "drawerLevels" },
  { id: "plan", label: "Plan", card: "drawerPlan" },
  { id: "journal", label: "Notes", card: "drawerJournal" },
  { id: "learn", label: "Learn", card: "drawerLearn" },
];

export interface NestSignals {
  journalSignal?: number;
  learnSignal?: number;
  compassSignal?: number;
  planSignal?: number;
}

export interface NestRoute {
  /** The tab to switch to, or null to stay. */
  tab: NestTab | null;
  /** Taken counters to raise, in the order the requests were obeyed. */
  reports: [NestTakenKey, number][];
  /** The plan tab's edit request: the plan counter while it is above its taken one, else 0. */
  planEdit: number;
}

/** The panel's request props of the chart window's request counters. */
export const nestSignalsOf = (asked: NestTaken): NestSignals => ({
  journalSignal: asked.journal,
  learnSignal: asked.learn,
  compassSignal: asked.compass,
  planSignal: asked.plan,
});

const count = (v: number | undefined) => (typeof v === "number" && Number.isFinite(v) ? v : 0);

/** Which requests are new against the taken counters. A counter only rises, so
 *  a request is obeyed once: once taken, the same counter opens nothing again. */
export function routeNestRequests(signals: NestSignals, taken: Partial<NestTaken> | null | undefined): NestRoute {
  const t = { ...nestTabBadges, ...taken };
  const route: NestRoute = { tab: null, reports: [], planEdit: 0 };
  const asks: [NestTakenKey, number, NestTab][] = [
    ["journal", count(signals.journalSignal), "journal"],
    ["learn", count(signals.learnSignal), "learn"],
    ["compass", count(signals.compassSignal), "read"],
  ];
  for (const [key, n, tab] of asks) {
    if (n <= count(t[key])) continue;
    route.tab = tab;
    route.reports.push([key, n]);
  }
  // The plan tab reports its own request once it has opened the draft.
  const plan = count(signals.planSignal);
  if (plan > count(t.plan)) {
    route.tab = "plan";
    route.planEdit = plan;
  }
  return route;
}

// ---------------------------------------------------------------------------
// Compass

export const compassClassLabels: Readonly<Record<CompassClass, string>> = Object.freeze({
  edge: "Edge",
  neutral: "Neutral",
  extended: "Extended",
});

export const compassTitleHint =
  "Trade location by side: value, balance area, IB extension history, structure, and magnets. Location, not a signal.";
export const compassScaleText =
  "A side reads Edge at +1.00 and above, Extended at -1.00 and below, Neutral between. The glyph shows which side each factor favors right now.";
export const compassLegend =
  "Up arrow: the factor favors the long side. Down arrow: it favors the short side. Dot: no lean. Gold: a class rule, not a score.";

const vetoId = "trend-veto";

export function compassSideHint(side: "long" | "short", cls: CompassClass, veto: "up" | "down" | null): string {
  if (veto) {
    const run =
      veto === "up" ? "One-timeframing up above the initial balance" : "One-timeframing down below the initial balance";
    return `${run}. Trends often run further than they look like they can, so the counter-trend side reads Neutral until the run ceases.`;
  }
  if (cls === "neutral") return "Two-sided auction: neither side holds a location advantage right now.";
  if (cls === "edge") return `A ${side} entered here is close to value and supportive structure.`;
  return `A ${side} entered here is far from value and supportive structure.`;
}

/** A veto on the long side means a trend down (and on the short side a trend up). */
export function compassVetoDir(side: CompassSide): "up" | "down" | null {
  if (!side.factors.some((f) => f.id === vetoId)) return null;
  return side.side === "long" ? "down" : "up";
}

/** The pill's text, e.g. "Long · Edge". */
export const compassPill = (side: Pick<CompassSide, "side" | "class">) =>
  `${side.side === "long" ? "Long" : "Short"} · ${compassClassLabels[side.class]}`;

/** The score with two decimals, "+" in front of 0 and above. */
export function signedScore(score: number): string {
  if (!Number.isFinite(score)) return "–";
  const s = Math.abs(score) < 0.005 ? 0 : score;
  return s >= 0 ? `+${s.toFixed(2)}` : s.toFixed(2);
}

export type GlyphTone = "dim" | "up" | "down" | "gold";

export function factorGlyph(f: CompassFactor): { glyph: string; tone: GlyphTone } {
  // A contribution that is not a number leans nowhere either.
  if (f.id === "phase" || !(Math.abs(f.contribution) > 0)) return { glyph: "·", tone: "dim" };
  return f.contribution > 0 ? { glyph: "▲", tone: "up" } : { glyph: "▼", tone: "down" };
}

export interface CompassDetailRows {
  /** The long side's factors but the vetoes, each with its glyph. */
  factors: { text: string; glyph: string; tone: GlyphTone }[];
  /** Every veto of either side, in gold. */
  vetoes: string[];
}

export function compassDetailRows(c: CompassRead): CompassDetailRows {
  return {
    factors: c.long.factors.filter((f) => f.id !== vetoId).map((f) => ({ text: f.text, ...factorGlyph(f) })),
    vetoes: [...c.long.factors, ...c.short.factors].filter((f) => f.id === vetoId).map((f) => f.text),
  };
}

// ---------------------------------------------------------------------------
// The read

type StateRead = Pick<DayTypeRead, "dayState" | "gapClock" | "chopZone">;

/** The day state's label and the line beside it: inside the initial balance
 *  the gap clock's line, else a live chop zone's; otherwise the phase's read line. */
export function stateLine(read: StateRead): { label: string; line: string } {
  const phase = phaseTexts[read.dayState] ?? phaseTexts.rotational;
  let line = phase.readLine;
  if (read.dayState === "ib") {
    if (read.gapClock?.line) line = read.gapClock.line;
    else if (read.chopZone && read.chopZone.state !== "expired" && read.chopZone.line) line = read.chopZone.line;
  }
  return { label: phase.label, line };
}

export type WordTone = "up" | "down" | "dim" | "gold" | "text";

export function biasWord(bias: string): { word: string; tone: WordTone } {
  if (bias === "long") return { word: "Bullish", tone: "up" };
  if (bias === "short") return { word: "Bearish", tone: "down" };
  return { word: "Neutral", tone: "dim" };
}

/** The glossary entry the day-type button opens. */
export function dayTypeTermId(tag: string): string {
  if (tag === "pshape") return "p-shape";
  if (tag === "bshape") return "b-shape";
  return "day-type";
}

/** The chip's colour class for a structure tone. */
export function chipTone(tone: string): "up" | "down" | "warn" | "dim" {
  return tone === "up" || tone === "down" || tone === "warn" ? tone : "dim";
}

export const singlePrintStateWords: Readonly<Record<GradedSinglePrint["state"], { word: string; tone: WordTone }>> =
  Object.freeze({
    fresh: { word: "Fresh magnet", tone: "gold" },
    momentum: { word: "Momentum evidence", tone: "text" },
    "magnet-again": { word: "Magnet again", tone: "gold" },
  });

/** The text after the state word: ": C single prints up 5012.25, re-confirmed 2 periods". */
export function singlePrintRest(s: GradedSinglePrint, p: number): string {
  let text = `: ${s.letter} single prints ${s.dir} ${formatPrice(s.anchor, p)}`;
  if (s.state === "momentum" && s.reconfirm > 0) {
    text += `, re-confirmed ${s.reconfirm} period${s.reconfirm > 1 ? "s" : ""}`;
  }
  if (s.state === "magnet-again" && s.revertBy && s.postLetter) {
    const up = s.dir === "up";
    text += `, ${s.revertBy} broke two letters ${up ? "below" : "above"} the ${s.postLetter} ${up ? "low" : "high"}`;
  }
  return text;
}

export const trendSinglesNote = "Unfilled single prints into an elongated close: trend-day-tomorrow evidence.";

/** The summary without the bias text in it. */
export function summaryText(summary: string, biasText: string): string {
  return (biasText ? summary.split(biasText).join("") : summary).trim();
}

// ---------------------------------------------------------------------------
// Copy read

type CopyRead = Pick<
  DayTypeRead,
  "dayType" | "dayState" | "gapClock" | "chopZone" | "openDisplay" | "closeLocation" | "valueMigration" | "scenarios"
>;

/** The read as plain text lines, empty ones dropped. */
export function copyReadLines(
  read: CopyRead,
  profile: Pick<Profile, "label" | "tpoc" | "vpoc" | "val" | "vah"> | null | undefined,
  p: number,
  timeTravel: boolean,
): string[] {
  const state = stateLine(read);
  const lines = [
    `${profile?.label || "Session"}: ${read.dayType}`,
    `State: ${state.label}. ${state.line}`,
    `Open: ${read.openDisplay}${timeTravel ? "" : ` · ${read.closeLocation}`}`,
    read.valueMigration ? `Value: ${read.valueMigration}` : "",
    `Levels: TPOC ${formatPrice(profile?.tpoc, p)} · VPOC ${formatPrice(profile?.vpoc, p)} · VA ${formatPrice(profile?.val, p)}–${formatPrice(profile?.vah, p)}`,
  ];
  if (read.scenarios.length > 0) {
    lines.push("If / then, from the structure:");
    for (const s of read.scenarios) lines.push(`  • ${s.trigger} → ${s.then}`);
  }
  return lines.filter((l) => l.trim() !== "");
}
