// The rules of the rail's Tools tab: a drawing row's text, the program-mode
// days, the VWAP sets after a box is unchecked, the clamps of its number fields,
// the alert texts and the balance map's defaults. Pure.

import { armAlert, normalizeRefAlertSettings, type PriceAlert, type RefAlertSettings } from "../../analytics/alerts";
import { isTextTool, toolLabel } from "../../chart/drawTools";
import type { ProfileGroup } from "../../chart/layout";
import type { TpoDrawing } from "../../chart/tpoDrawing";
import { formatPrice } from "../../market/format";
import type { ChartViewPrefs } from "../prefs/viewPrefs";

/** The tools whose row names the price of their first point. */
const pricedTools = new Set(["hline", "hray", "priceNote", "arrowUp", "arrowDown"]);

/**
 * A drawing row's label for a tool without a text field: the tool's name, the
 * price of priced tools, " · multi" for a chart drawing, then its text.
 */
export function drawingRowText(d: TpoDrawing, list: "level" | "chart", precision: number): string {
  let head = toolLabel(d.tool);
  const price = d.points[0]?.price;
  if (pricedTools.has(d.tool) && typeof price === "number" && Number.isFinite(price))
    head += ` ${formatPrice(price, precision)}`;
  const parts = [head];
  if (list === "chart") parts.push("multi");
  if (d.text !== undefined && d.text.trim() !== "") parts.push(d.text);
  return parts.join(" · ");
}

/** Whether the row edits the drawing's text in a field instead. */
export const hasTextField = (d: TpoDrawing): boolean => isTextTool(d.tool);

/** "Clear all drawings" is offered from two drawings on. */
export const offersClearAll = (count: number): boolean => count > 1;

/** The program-mode days of a committed entry: null for empty or not a number, else within 8 .. max(8, available). */
export function programDays(text: string, available: number): number | null {
  const t = text.trim();
  const n = t === "" ? NaN : Number(t);
  if (!Number.isFinite(n)) return null;
  return Math.min(Math.max(8, available), Math.max(8, Math.round(n)));
}

/** The IB zone line thickness of a typed value: within 0.5 .. 4, 1 for what is not a number. */
export function ibZoneLineWidthOf(value: number): number {
  return Number.isFinite(value) ? Math.min(4, Math.max(0.5, value)) : 1;
}

/** Whether a set's VWAP shows: every set while the list is empty. */
export const vwapSetShown = (vwapSets: readonly string[], id: string): boolean =>
  vwapSets.length === 0 || vwapSets.includes(id);

/** The list after a set's box is flipped; unchecking from the empty list first fills it with every set. */
export function vwapSetsAfter(
  vwapSets: readonly string[],
  allIds: readonly string[],
  id: string,
  checked: boolean,
): string[] {
  if (checked) return vwapSets.length === 0 || vwapSets.includes(id) ? [...vwapSets] : [...vwapSets, id];
  const from = vwapSets.length === 0 ? allIds : vwapSets;
  return from.filter((s) => s !== id);
}

/** The anchor period within 1 .. the selected session's periods (at least 1). */
export function anchorPeriodOf(period: number, periods: number): number {
  return Math.min(Math.max(1, periods), Math.max(1, Math.round(period)));
}

/** "Return to default" of the balance map: the look only, not its two switches. */
export const balanceMapDefaults: Readonly<
  Pick<
    ChartViewPrefs,
    | "bmShow"
    | "bmFade"
    | "bmFillColor"
    | "bmEdgeColor"
    | "bmRangeColor"
    | "bmFillOpacity"
    | "bmEdgeWidth"
    | "bmRangeWidth"
  >
> = Object.freeze({
  bmShow: "all",
  bmFade: false,
  bmFillColor: "",
  bmEdgeColor: "",
  bmRangeColor: "",
  bmFillOpacity: 0.09,
  bmEdgeWidth: 0,
  bmRangeWidth: 1,
});

export const keepChoices: readonly { value: number; label: string }[] = Object.freeze([
  { value: 8, label: "8 seconds" },
  { value: 15, label: "15 seconds" },
  { value: 30, label: "30 seconds" },
  { value: 60, label: "1 minute" },
  { value: 0, label: "Until I close it" },
]);

/** The reference event kinds with their switch labels, then the balance map's three. */
export const refEventKinds: readonly { kind: string; label: string }[] = Object.freeze([
  { kind: "virgin", label: "Naked VPOCs" },
  { kind: "poor", label: "Poor highs / lows" },
  { kind: "singleprint", label: "Single prints" },
  { kind: "gap", label: "Gap fills" },
  { kind: "lvn", label: "Low volume nodes" },
  { kind: "weak", label: "Weak references" },
  { kind: "sessionhilo", label: "Session highs / lows" },
  { kind: "confluence", label: "Confluence clusters" },
  { kind: "prior", label: "Prior levels" },
]);

export const bracketEventKinds: readonly { kind: string; label: string }[] = Object.freeze([
  { kind: "bracket-edge-test", label: "Edge tests" },
  { kind: "bracket-look-fail", label: "Failed looks" },
  { kind: "bracket-acceptance", label: "Acceptances" },
]);

/** A local time as two-digit hour and minute. */
export function hourMinute(ms: number): string {
  return new Date(ms).toLocaleTimeString(undefined, { hour: "2-digit", minute: "2-digit" });
}

/** The IB zones' status line. */
export function ibZonesStatus(n: number | null, hasProfiles: boolean): string {
  if (n !== null)
    return `Median (solid) and 80th percentile (dashed) of ${n} loaded days, drawn on the latest session once its IB completes. History, not a target.`;
  if (hasProfiles)
    return "Waiting: needs 8+ completed sessions in the history and a completed IB on the latest session.";
  return "No data loaded.";
}

/** What an alert row reads after its price: "hit HH:MM" with the full time as its title, "armed" or "off". */
export function alertRowStatus(a: PriceAlert): { text: string; title?: string; fired: boolean } {
  if (a.triggeredAt !== undefined)
    return { text: `hit ${hourMinute(a.triggeredAt)}`, title: new Date(a.triggeredAt).toLocaleString(), fired: true };
  return { text: a.enabled ? "armed" : "off", fired: false };
}

/** The list with one alert's switch flipped. */
export const alertsWithEnabled = (alerts: readonly PriceAlert[], id: string, enabled: boolean): PriceAlert[] =>
  alerts.map((a) => (a.id === id ? { ...a, enabled } : a));

/** The list with one fired alert armed again from the last price (the alert's own price without one). */
export const alertsRearmed = (alerts: readonly PriceAlert[], id: string, lastPrice: number | null): PriceAlert[] =>
  alerts.map((a) => (a.id === id ? armAlert(a, lastPrice ?? a.price) : a));

export const alertsWithout = (alerts: readonly PriceAlert[], id: string): PriceAlert[] =>
  alerts.filter((a) => a.id !== id);

/** The reference-alert settings after an edit of the switch or of one kind. */
export function refAlertsEdited(
  cfg: RefAlertSettings,
  edit: { enabled: boolean } | { kind: string; on: boolean },
): RefAlertSettings {
  const next =
    "kind" in edit ? { ...cfg, kinds: { ...cfg.kinds, [edit.kind]: edit.on } } : { ...cfg, enabled: edit.enabled };
  return normalizeRefAlertSettings(next);
}

/** The newest recorded reference events, at most eight. */
export const recentRefEvents = <T>(events: readonly T[]): readonly T[] => events.slice(0, 8);

/** Whether the shown volume carries aggressor sides: some column's profile knows them. */
export const shownVolumeHasSides = (groups: readonly ProfileGroup[]): boolean =>
  groups.some((g) => g.cols.some((c) => c.profile.hasSide === true));
