// Records the chart window hands the painter to draw inside profile columns.

import type { Profile } from "../../analytics/profile";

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
