// The control rail on the left of the chart window: the tab bar over the open
// tab's sections in a scrolling column.

import { useEffect, useRef } from "react";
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
  const ordered = railGroupOrder.flatMap((id) => tabs.filter((t) => t.id === id));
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
      <div className="vm-rail-tabs" data-tour="rail" role="group" aria-label="Control groups">
        {ordered.map((t) => (
          <HelpTip key={t.id} card={t.card} className="vm-rail-tab-tip">
            <button
              type="button"
              className={cx("vm-rail-tab", t.id === group && "vm-rail-tab-on")}
              aria-pressed={t.id === group}
              data-tour={t.tour}
              onClick={() => ctx.setPrefs({ railGroup: t.id })}
            >
              <Icon name={t.icon} size={16} />
              <span>{t.label}</span>
            </button>
          </HelpTip>
        ))}
      </div>
      <div ref={column} className="vm-rail-column" data-rail-column="">
        {tab?.render(ctx)}
      </div>
    </aside>
  );
}
