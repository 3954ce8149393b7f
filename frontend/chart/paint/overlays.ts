// Records the chart window hands the painter to draw inside profile columns, and
// the level lines and price zones it draws across the plot, with the few rules
// that belong to the records themselves.

import type { Profile } from "../../analytics/profile";
import type { TapeSnapshot } from "../../market/tapeProfile";

export interface VwapSeries {
  readonly steps: readonly { readonly endTime: number; readonly vwap: number }[];
  readonly current?: number;
  readonly live?: boolean;
  readonly sd?: number;
}

export interface VwapView {
  readonly byProfile: ReadonlyMap<Profile, VwapSeries>;
  readonly color: string;
  readonly width?: number;
  readonly bands?: readonly { readonly mult: number; readonly color: string }[];
  readonly bandWidth?: number;
}

export interface IbExtensionView {
  readonly profile: Profile;
  readonly up: { readonly mid: number; readonly stretch: number };
  readonly down: { readonly mid: number; readonly stretch: number };
  readonly fillColorUp?: string | null;
  readonly fillColorDown?: string | null;
  readonly fillOpacity?: number;
  readonly lineWidth?: number;
  readonly label?: string;
}

export interface GapMark {
  readonly originProfile: Profile;
  readonly top: number;
  readonly bottom: number;
  readonly dir: "up" | "down";
  readonly label?: string;
}

/** The live trades of the current period, for the profile they belong to. */
export interface LiveTail {
  readonly profile: Profile;
  /** The tape's snapshot (`tapeSnapshot`): its rows by price and its last trade's time. */
  readonly read: () => Pick<TapeSnapshot, "rows" | "tickSize" | "lastAt">;
}

/** The cumulative-delta strip along the bottom of the plot. */
export interface CvdView {
  /** Colours of rising and falling steps (already adapted to the chart mode). */
  readonly pos: string;
  readonly neg: string;
  readonly width: number;
  readonly height: number;
  readonly opacity: number;
}

export type CumulativeDock = "left" | "right";

/** The side a second cumulative profile docks at: the one the first leaves free. */
export function oppositeDock(dock: CumulativeDock): CumulativeDock {
  return dock === "left" ? "right" : "left";
}

/** A cumulative volume profile docked at a side of the plot. */
export interface CumulativeProfileView {
  readonly levels: readonly { readonly price: number; readonly volume: number; readonly inVA: boolean }[];
  readonly maxVolume: number;
  readonly poc?: number;
  readonly vah?: number;
  readonly val?: number;
  /** Row size: tick size times the tick multiplier. */
  readonly priceStep: number;
  readonly dock: CumulativeDock;
  readonly nearColor: string;
  readonly farColor: string;
  /** Longest bar as a share of the plot width. */
  readonly widthPct: number;
  readonly opacity: number;
  readonly vaShow?: boolean;
  readonly vaColor?: string;
  readonly volFilterOn?: boolean;
  readonly volThreshold?: number;
}

/** What a generated ray stands for: the reference the alerts engine sweeps and held levels keep. */
export interface RayMeta {
  readonly kind: "virgin" | "weak" | "poor" | "sessionhilo" | "singleprint" | "lvn";
  readonly side: "vpoc" | "high" | "low" | "spUp" | "spDown" | "lvn";
  /** Row height in price: tick size times ticks per row. */
  readonly letter: number;
  /** The origin day, M/D/YY. */
  readonly originDate: string;
  readonly setId: string;
}

/** A reference ray from a profile (or across the plot) to the price axis. */
export interface ReferenceRay {
  readonly price: number;
  /** Drawn price, when it differs. */
  readonly linePrice?: number;
  readonly originProfile?: Profile;
  readonly fullWidth?: boolean;
  readonly color: string;
  readonly lineColor?: string;
  readonly lineWidth?: number;
  readonly dash?: "dashed" | "dotted" | "solid";
  readonly dim?: boolean;
  readonly label: string;
  readonly textColor?: string;
  /** Lines of its hover card. */
  readonly cardLines?: readonly string[];
  /** Absent on gap fill rays, held lines and standing lines. */
  readonly meta?: RayMeta;
}

/** A contract roll on a day group. */
export interface RollMark {
  /** A group date (M/D/YY). */
  readonly date: string;
  readonly label: string;
}

/** A multi-day balance area, drawn over its days. */
export interface BalanceArea {
  /** Group dates (M/D/YY) of its days. */
  readonly dates: readonly string[];
  readonly valueLow: number;
  readonly valueHigh: number;
  readonly priceLow: number;
  readonly priceHigh: number;
  readonly active: boolean;
  /** 0 for the most recently closed area, counting back. */
  readonly closedRank: number;
  readonly topTestDates?: readonly string[];
  readonly bottomTestDates?: readonly string[];
}

export interface BalanceStyle {
  readonly fillColor: string;
  readonly fillOpacity: number;
  readonly edgeColor: string;
  readonly edgeWidth: number;
  readonly rangeColor: string;
  readonly rangeWidth: number;
  readonly fade: boolean;
}

export interface LevelLine {
  readonly price: number;
  readonly color: string;
  readonly style?: "solid" | "dashed";
  readonly label?: string;
  /** Index of the column the line starts at. */
  readonly startCol?: number;
}

export interface PriceZone {
  readonly top: number;
  readonly bottom: number;
  readonly color: string;
}
