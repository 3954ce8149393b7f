// The floating column of drawing tools at the chart's top left: the cursor, one
// button per tool group with its flyout, the measure band, the switch that hides
// every drawing and the PNG export; while hidden, a small button that shows it.

import { memo, useState } from "react";
import { drawToolGroups, tpoToolLabels } from "../../chart/drawTools";
import { Icon } from "../../shell/icons/Icon";
import { cx } from "../../shell/ui/cx";
import { HelpTip } from "../../shell/ui/HelpTip";
import { helpCards } from "../../shell/ui/help-cards";
import { IconButton } from "../../shell/ui/IconButton";
import { Tooltip } from "../../shell/ui/Tooltip";
import "./drawings.css";

export interface DrawingToolbarProps {
  /** The current tool, or "measure" while the measure band is on. */
  readonly tool: string;
  readonly onSelect: (tool: string) => void;
  readonly allHidden: boolean;
  readonly onToggleHidden: () => void;
  /** The chart's PNG export; the button is shown only with one. */
  readonly onExport?: () => void;
  /** The toolbar itself is hidden (`hidePalette`). */
  readonly hidden: boolean;
  readonly onShow: () => void;
}

// Memoised: it shows nothing of the chart's data, so a live minute passes it by.
export const DrawingToolbar = memo(function DrawingToolbar({
  tool,
  onSelect,
  allHidden,
  onToggleHidden,
  onExport,
  hidden,
  onShow,
}: DrawingToolbarProps) {
  const [open, setOpen] = useState<string | null>(null);
  if (hidden) {
    return (
      <div className="vm-draw-show">
        <IconButton icon="pen" label="Show drawing toolbar" onClick={onShow} />
      </div>
    );
  }
  const pick = (next: string) => {
    setOpen(null);
    onSelect(next);
  };
  return (
    <HelpTip card={helpCards.toolPalette} className="vm-draw-toolbar-wrap">
      <div className="vm-draw-toolbar" role="toolbar" aria-label="Drawing tools" aria-orientation="vertical">
        <IconButton icon="cursor" label="Select / move" active={tool === "cursor"} onClick={() => pick("cursor")} />
        <div className="vm-draw-toolbar-sep" />
        <div data-tour="tools" className="vm-draw-groups">
          {drawToolGroups.map((g) => {
            const current = g.tools.find((t) => t.tool === tool);
            const isOpen = open === g.id;
            return (
              <div key={g.id} className="vm-draw-group">
                <IconButton
                  icon={current?.icon ?? g.icon}
                  label={g.label}
                  active={current !== undefined || isOpen}
                  onClick={() => setOpen(isOpen ? null : g.id)}
                />
                {isOpen && (
                  <div className="vm-draw-flyout" role="menu" aria-label={g.label}>
                    <div className="vm-draw-flyout-head">{g.label}</div>
                    {g.tools.map((t) => (
                      <button
                        key={t.tool}
                        type="button"
                        role="menuitem"
                        className={cx("vm-draw-item", t.tool === tool && "vm-draw-item-active")}
                        onClick={() => pick(t.tool)}
                      >
                        <Icon name={t.icon} size={14} />
                        <span>{tpoToolLabels[t.tool]}</span>
                      </button>
                    ))}
                  </div>
                )}
              </div>
            );
          })}
        </div>
        <div className="vm-draw-toolbar-sep" />
        <IconButton icon="ruler" label="Measure (drag)" active={tool === "measure"} onClick={() => pick("measure")} />
        <Tooltip text={allHidden ? "Show drawings" : "Hide all drawings"}>
          <button
            type="button"
            aria-label="Toggle drawings"
            aria-pressed={allHidden}
            className={cx("vm-icon-button", allHidden && "vm-icon-button-active")}
            style={{ padding: 6 }}
            onClick={onToggleHidden}
          >
            <Icon name={allHidden ? "eye-off" : "eye"} size={16} />
          </button>
        </Tooltip>
        {onExport !== undefined && <IconButton icon="camera" label="Export PNG" onClick={onExport} />}
      </div>
      {open !== null && (
        <div className="vm-draw-backdrop" data-testid="toolbar-backdrop" onClick={() => setOpen(null)} />
      )}
    </HelpTip>
  );
});
