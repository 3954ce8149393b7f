// Small pieces the rail's sections share: captions and notes, a list, a date and a
// time field in the display zone, and a checkbox row.

import { useState, type ReactNode } from "react";
import { formatHhmm } from "../../chart/chartDefaults";
import { displayMinuteOf, exchangeMinuteOf } from "../../chart/displayChoices";
import type { ChartDisplayZone } from "../useDisplayZone";

export function Caption({ children }: { children: ReactNode }) {
  return <div className="vm-rail-caption">{children}</div>;
}

export function Note({ children }: { children: ReactNode }) {
  return <p className="vm-rail-note">{children}</p>;
}

export function Separator() {
  return <hr className="vm-rail-sep" />;
}

export function ChoiceList<T extends string | number>({
  label,
  caption,
  value,
  options,
  onChange,
}: {
  /** The list's accessible name. */
  label: string;
  caption?: string;
  value: T;
  options: readonly { value: T; label: string }[];
  onChange: (value: T) => void;
}) {
  const at = options.findIndex((o) => o.value === value);
  return (
    <label className="vm-rail-field">
      {caption !== undefined ? <span className="vm-rail-field-label">{caption}</span> : null}
      <select
        className="vm-rail-select"
        aria-label={label}
        value={at < 0 ? "" : String(at)}
        onChange={(e) => {
          const o = options[Number(e.target.value)];
          if (o !== undefined) onChange(o.value);
        }}
      >
        {at < 0 ? <option value="" /> : null}
        {options.map((o, i) => (
          <option key={String(o.value)} value={String(i)}>
            {o.label}
          </option>
        ))}
      </select>
    </label>
  );
}

export function CheckRow({
  label,
  checked,
  onChange,
}: {
  label: string;
  checked: boolean;
  onChange: (on: boolean) => void;
}) {
  return (
    <label className="vm-rail-check">
      <input type="checkbox" checked={checked} onChange={(e) => onChange(e.target.checked)} />
      <span>{label}</span>
    </label>
  );
}

export function DateField({
  label,
  caption,
  value,
  min,
  max,
  onChange,
}: {
  label: string;
  caption?: string;
  value: string;
  min?: string;
  max?: string;
  onChange: (date: string) => void;
}) {
  return (
    <label className="vm-rail-field">
      {caption !== undefined ? <span className="vm-rail-field-label">{caption}</span> : null}
      <input
        className="vm-rail-input"
        type="date"
        aria-label={label}
        value={value}
        min={min || undefined}
        max={max || undefined}
        onChange={(e) => {
          // A half-typed date reads empty: nothing is written until it is whole.
          if (e.target.value !== "") onChange(e.target.value);
        }}
      />
    </label>
  );
}

const HHMM = /^(\d{1,2}):(\d{2})$/;

/** The minute of a typed "H:MM" or "HH:MM" within the day, else null. */
export function typedMinute(text: string): number | null {
  const m = HHMM.exec(text.trim());
  if (m === null) return null;
  const h = Number(m[1]);
  const min = Number(m[2]);
  return h < 24 && min < 60 ? h * 60 + min : null;
}

/**
 * A minute of day kept in exchange time, shown and entered as "HH:MM" in the
 * chart's display zone. What is typed stays while the field has the focus; each
 * whole time is written as it is typed.
 */
export function TimeField({
  label,
  minute,
  zone,
  onMinute,
}: {
  label: string;
  minute: number;
  zone: ChartDisplayZone;
  onMinute: (exchangeMinute: number) => void;
}) {
  const [draft, setDraft] = useState<string | null>(null);
  const shown = formatHhmm(displayMinuteOf(minute, zone.offset, zone.exchangeOffset));
  return (
    <input
      className="vm-rail-input vm-rail-time"
      aria-label={label}
      inputMode="numeric"
      placeholder="HH:MM"
      value={draft ?? shown}
      onChange={(e) => {
        setDraft(e.target.value);
        const m = typedMinute(e.target.value);
        if (m !== null) onMinute(exchangeMinuteOf(m, zone.offset, zone.exchangeOffset));
      }}
      onBlur={() => setDraft(null)}
    />
  );
}
