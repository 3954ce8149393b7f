// Small views shared by the chart window's header and control rail.

import type { ReactNode } from "react";
import { Icon } from "../../shell/icons/Icon";
import { cx } from "../../shell/ui/cx";
import type { ChartTheme } from "../../chart/themes";
import { ColorPicker } from "./ColorPicker";
import "./controls.css";

/** A small capitals label above a value in tabular digits. */
export function StatTile({
  label,
  value,
  sub,
  accent,
}: {
  label: string;
  value: string;
  sub?: string;
  accent?: "gold" | "sea";
}) {
  return (
    <div className="vm-stat-tile">
      <div className="vm-stat-label">{label}</div>
      <div className={cx("vm-stat-value", accent && `vm-stat-${accent}`)}>
        {value}
        {sub !== undefined ? <span className="vm-stat-sub">{sub}</span> : null}
      </div>
    </div>
  );
}

/** A rail section behind a full-width title button. */
export function CollapsibleSection({
  title,
  open,
  onToggle,
  children,
}: {
  title: string;
  open: boolean;
  onToggle: (open: boolean) => void;
  children?: ReactNode;
}) {
  return (
    <section className="vm-section">
      <button type="button" className="vm-section-title" aria-expanded={open} onClick={() => onToggle(!open)}>
        <span>{title}</span>
        <Icon name={open ? "chevron-down" : "chevron-right"} size={12} />
      </button>
      {open ? <div className="vm-section-body">{children}</div> : null}
    </section>
  );
}

/** One equal-width button per option; the current one filled in the accent colour. */
export function SegmentedControl<T extends string | number>({
  value,
  onChange,
  options,
  label,
  disabled = false,
}: {
  value: T;
  onChange: (value: T) => void;
  options: readonly { value: T; label: string }[];
  /** The group's accessible name. */
  label?: string;
  disabled?: boolean;
}) {
  return (
    <div className="vm-segmented" role="group" aria-label={label}>
      {options.map((o) => (
        <button
          key={String(o.value)}
          type="button"
          aria-pressed={o.value === value}
          disabled={disabled}
          className={cx("vm-segment", o.value === value && "vm-segment-on")}
          onClick={() => onChange(o.value)}
        >
          {o.label}
        </button>
      ))}
    </div>
  );
}

type ColorField = { [K in keyof ChartTheme]: ChartTheme[K] extends string ? K : never }[keyof ChartTheme];

/** A theme colour's row: its label, and a colour box that edits it. */
export function ThemeColorRow({
  label,
  field,
  theme,
  set,
}: {
  label: string;
  field: ColorField | string;
  theme: ChartTheme;
  set: (field: string, color: string) => void;
}) {
  const v = (theme as unknown as Record<string, unknown>)[field];
  const color = typeof v === "string" ? v : "#ffffff";
  return (
    <div
      className="vm-theme-row"
      onClick={(e) => {
        // The whole row opens the picker; the box handles its own clicks.
        const box = e.currentTarget.querySelector<HTMLButtonElement>(".vm-color-box");
        if (box && !box.contains(e.target as Node) && !(e.target as HTMLElement).closest(".vm-color-panel"))
          box.click();
      }}
    >
      <span>{label}</span>
      <ColorPicker value={color} label={label} onPick={(c) => set(field, c)} />
    </div>
  );
}
