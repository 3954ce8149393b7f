// The chart's right-click menu: expand or collapse the profile under the
// pointer, a line or an alert at the price there, the two fits and the PNG
// export. A transparent layer over the window closes it, as does Escape.

import { Fragment, useEffect } from "react";
import { formatPrice } from "../../market/format";
import { chartMenuPlace, chartMenuWidth } from "./areaRules";
import "./area.css";

export interface ChartMenuAt {
  readonly x: number;
  readonly y: number;
  readonly col?: { readonly setId: string; readonly date: string; readonly expanded: boolean };
  readonly price?: number;
}

export interface ChartContextMenuProps {
  readonly at: ChartMenuAt;
  readonly precision: number;
  /** The price rounded to the instrument's tick. */
  readonly roundPrice: (price: number) => number;
  readonly onToggleExpand: (setId: string, date: string, expanded: boolean) => void;
  readonly onAddLine: (price: number) => void;
  readonly onAddAlert?: (price: number) => void;
  readonly onFit: (all: boolean) => void;
  readonly onExportPng?: () => void;
  readonly onClose: () => void;
}

interface Item {
  readonly label: string;
  readonly run: () => void;
}

export function ChartContextMenu(p: ChartContextMenuProps) {
  const { onClose } = p;
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") onClose();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onClose]);

  const groups: Item[][] = [];
  const col = p.at.col;
  if (col !== undefined) {
    groups.push([
      {
        label: col.expanded ? "Collapse this profile" : "Expand this profile",
        run: () => p.onToggleExpand(col.setId, col.date, col.expanded),
      },
    ]);
  }
  const price = p.at.price;
  if (price !== undefined && Number.isFinite(price)) {
    const rounded = p.roundPrice(price);
    const text = formatPrice(rounded, p.precision);
    const items: Item[] = [{ label: `Add line at ${text}`, run: () => p.onAddLine(rounded) }];
    if (p.onAddAlert) {
      const addAlert = p.onAddAlert;
      items.push({ label: `Add alert at ${text}`, run: () => addAlert(rounded) });
    }
    groups.push(items);
  }
  groups.push([
    { label: "Fit recent days", run: () => p.onFit(false) },
    { label: "Fit all days", run: () => p.onFit(true) },
  ]);
  if (p.onExportPng) groups.push([{ label: "Export PNG", run: p.onExportPng }]);

  const place = chartMenuPlace(p.at.x, p.at.y, window.innerWidth, window.innerHeight);
  return (
    <>
      <div
        className="vm-menu-layer"
        onClick={onClose}
        onContextMenu={(e) => {
          e.preventDefault();
          onClose();
        }}
      />
      <div
        className="vm-chart-menu"
        role="menu"
        aria-label="Chart"
        style={{ left: place.left, top: place.top, width: chartMenuWidth }}
      >
        {groups.map((items, g) => (
          <Fragment key={g}>
            {g > 0 ? <div className="vm-chart-menu-sep" role="separator" /> : null}
            {items.map((item) => (
              <button
                key={item.label}
                type="button"
                role="menuitem"
                className="vm-chart-menu-item"
                onClick={() => {
                  onClose();
                  item.run();
                }}
              >
                {item.label}
              </button>
            ))}
          </Fragment>
        ))}
      </div>
    </>
  );
}
