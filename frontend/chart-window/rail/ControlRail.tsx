// The control rail on the left of the chart window: the tab bar over the open
// tab's sections in a scrolling column.

import { memo, useEffect, useMemo, useRef } from "react";
import { Icon } from "../../shell/icons/Icon";
import { cx } from "../../shell/ui/cx";
import { HelpTip } from "../../shell/ui/HelpTip";
import type { RailContext } from "./railTabs";
import { railGroupOrder, shownRailGroup } from "./railRules";
import { railTabs as allTabs, type RailTab } from "./railTabs";
import "./rail.css";

export interface ControlRailProps {
  ctx: RailContext;
  /** The tabs to show; the rail's own list when absent. */
  tabs?: readonly RailTab[];
}

export function ControlRail({ ctx, tabs = allTabs }: ControlRailProps) {
  const ordered = useMemo(() => railGroupOrder.flatMap((id) => tabs.filter((t) => t.id === id)), [tabs]);
  const group = shownRailGroup(
    ctx.prefs.railGroup,
    ordered.map((t) => t.id),
  );
  const tab = ordered.find((t) => t.id === group);

  // A tab switch starts its sections from the top.
  const column = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (column.current) column.current.scrollTop = 0;
  }, [group]);

  return (
    <aside className="vm-rail reading-zoom" aria-label="Chart controls" data-rail-group={group}>
      <RailTabBar tabs={ordered} group={group} setPrefs={ctx.setPrefs} />
      <div ref={column} className="vm-rail-column" data-rail-column="">
        {tab?.render(ctx)}
      </div>
    </aside>
  );
}

/** The tab bar: it changes with the open tab only, not with the chart's data. */
const RailTabBar = memo(function RailTabBar({
  tabs,
  group,
  setPrefs,
}: {
  tabs: readonly RailTab[];
  group: string;
  setPrefs: RailContext["setPrefs"];
}) {
  return (
    <div className="vm-rail-tabs" data-tour="rail" role="group" aria-label="Control groups">
      {tabs.map((t) => (
        <HelpTip key={t.id} card={t.card} className="vm-rail-tab-tip">
          <button
            type="button"
            className={cx("vm-rail-tab", t.id === group && "vm-rail-tab-on")}
            aria-pressed={t.id === group}
            data-tour={t.tour}
            onClick={() => setPrefs({ railGroup: t.id })}
          >
            <Icon name={t.icon} size={16} />
            <span>{t.label}</span>
          </button>
        </HelpTip>
      ))}
    </div>
  );
});
