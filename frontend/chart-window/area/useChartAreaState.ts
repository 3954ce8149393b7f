// The chart area's window state as a hook: the plain layout's explicit price range
// (set by the wheel and by panning, dropped by a double-click, a change of the view,
// the dataset, the focus or the composite switch, and by reset-zoom without day
// groups), the chart context menu, and the loading notice with its dismissals.

import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import type { ChartDataset } from "../../chart/chartDefaults";
import type { ChartDerived } from "../../chart/derive/pipeline";
import {
  autoPriceRange,
  panPriceRange,
  priceRangeBound,
  wheelPriceRange,
  zoomPriceRangeAt,
  type PriceRange,
} from "../../chart/priceRange";
import type { ChartViewPrefs } from "../prefs/viewPrefs";
import type { ContextAt } from "../canvas/TpoChartCanvas";
import { rangeResetDue, resetZoomDropsRange, type RangeResetKeys } from "./areaRules";

export interface UseChartAreaStateArgs {
  readonly view: ChartDerived | null;
  readonly dataset: ChartDataset;
  readonly prefs: ChartViewPrefs;
  readonly tickSize: number;
}

export function useChartAreaState(args: UseChartAreaStateArgs) {
  const { view, dataset, prefs, tickSize } = args;
  const [explicit, setExplicit] = useState<PriceRange | null>(null);

  // The automatic range over every shown profile, the composite included when shown.
  const profiles = view?.mainProfiles;
  const composite = prefs.showComposite ? view?.allComposite() : undefined;
  const auto = useMemo(
    () => (profiles === undefined ? null : autoPriceRange(composite ? [...profiles, composite] : profiles, tickSize)),
    [profiles, composite, tickSize],
  );

  // The explicit range is dropped when what it framed changes.
  const focusIndex = view?.focusIndex ?? -1;
  const { view: viewId, showComposite } = prefs;
  const before = useRef<RangeResetKeys>({ view: viewId, dataset, focusIndex, showComposite });
  useLayoutEffect(() => {
    const keys: RangeResetKeys = { view: viewId, dataset, focusIndex, showComposite };
    if (rangeResetDue(before.current, keys)) setExplicit(null);
    before.current = keys;
  }, [viewId, dataset, focusIndex, showComposite]);

  const latest = useRef({ explicit, auto, tickSize });
  latest.current = { explicit, auto, tickSize };
  const onWheelRange = useCallback((fraction: number, out: boolean) => {
    const { explicit: e, auto: a, tickSize: t } = latest.current;
    if (a === null) return;
    const next = wheelPriceRange(e ?? a, fraction, out, priceRangeBound(a), t);
    if (next !== null) setExplicit(next);
  }, []);
  /** The keys' zoom: about the middle of the range. */
  const zoomBy = useCallback((factor: number) => {
    const { explicit: e, auto: a, tickSize: t } = latest.current;
    if (a === null) return;
    const next = zoomPriceRangeAt(e ?? a, 0.5, factor, priceRangeBound(a), t);
    if (next !== null) setExplicit(next);
  }, []);
  const onPan = useCallback((delta: number) => {
    const { explicit: e, auto: a } = latest.current;
    if (a === null) return;
    setExplicit(panPriceRange(e ?? a, delta, priceRangeBound(a)));
  }, []);
  const dropRange = useCallback(() => setExplicit(null), []);
  const dayGroups = view?.dayGroups.length ?? 0;
  /** Reset-zoom: outside the composite view and without day groups the range goes back to automatic. */
  const onResetZoom = useCallback(() => {
    if (resetZoomDropsRange(prefs.view, dayGroups)) setExplicit(null);
  }, [prefs.view, dayGroups]);

  // The chart context menu.
  const [menu, setMenu] = useState<ContextAt | null>(null);
  const closeMenu = useCallback(() => setMenu(null), []);
  // A new dataset closes a menu opened over the old one.
  useEffect(() => setMenu(null), [dataset]);

  const range = explicit ?? auto;
  return {
    explicit,
    range,
    onWheelRange,
    zoomBy,
    onPan,
    dropRange,
    onResetZoom,
    menu,
    openMenu: setMenu,
    closeMenu,
  };
}
