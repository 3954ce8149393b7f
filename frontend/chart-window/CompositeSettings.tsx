// The settings panel of one cumulative profile ("Cumulative", "Second
// cumulative", and the composite view's two): which days and sets it sums, where
// it docks, how wide and in which colours it is drawn, its value area and its
// low-volume filter. Widths, opacity and coverage are stored as fractions and
// shown as percent.

import { useState, type ReactNode } from "react";
import { ColorPicker } from "./canvas/ColorPicker";
import { Switch } from "../shell/ui";
import {
  daysFromEntry,
  isSetChosen,
  oppositeDockText,
  opacityScale,
  percentFraction,
  shownDate,
  sliderPercent,
  thresholdFromEntry,
  toggleFromSet,
  vaCoverageScale,
  widthScale,
  type DockSide,
  type PercentScale,
} from "./compositeSettings";
import "./compositeSettings.css";

export interface CompositeSettingsSet {
  readonly id: string;
  readonly name: string;
  readonly color: string;
  readonly enabled: boolean;
}

export interface CompositeSettingsProps {
  /** Starts the names of the date fields and sliders, e.g. "Cumulative". */
  labelPrefix: string;
  /** The first panel of its view carries the explanatory notes. */
  first: boolean;
  /** The first panel's own dock control. */
  dockPicker?: ReactNode;
  /** A second panel docks opposite its first, whose side this is. */
  dockDerivedFrom?: DockSide;
  profileSets: readonly CompositeSettingsSet[];
  days: number;
  onDays: (days: number) => void;
  rangeMode: boolean;
  onRangeMode: (on: boolean) => void;
  startDate: string;
  onStartDate: (date: string) => void;
  endDate: string;
  onEndDate: (date: string) => void;
  dateMin: string;
  dateMax: string;
  /** Fraction of the chart's width. */
  widthPct: number;
  onWidthPct: (fraction: number) => void;
  /** 0 .. 1. */
  opacity: number;
  onOpacity: (fraction: number) => void;
  nearColor: string;
  onNearColor: (color: string) => void;
  farColor: string;
  onFarColor: (color: string) => void;
  /** Empty: every enabled set. */
  fromSets: readonly string[];
  onFromSets: (ids: string[]) => void;
  vaShow: boolean;
  onVaShow: (on: boolean) => void;
  vaColor: string;
  onVaColor: (color: string) => void;
  /** 0 .. 1. */
  vaPercent: number;
  onVaPercent: (fraction: number) => void;
  volFilterOn: boolean;
  onVolFilterOn: (on: boolean) => void;
  volThreshold: number;
  onVolThreshold: (threshold: number) => void;
}

/** A number field that keeps what is typed until it leaves, handing on each entry the rule accepts. */
function NumberEntry({
  label,
  value,
  min,
  step,
  accept,
  onValue,
}: {
  label: string;
  value: number;
  min: number;
  step?: number;
  accept: (text: string) => number | null;
  onValue: (n: number) => void;
}) {
  const [draft, setDraft] = useState<string | null>(null);
  return (
    <label className="vm-cs-row">
      <span className="vm-cs-label">{label}</span>
      <input
        className="vm-cs-number"
        type="number"
        min={min}
        step={step ?? 1}
        value={draft ?? String(value)}
        onChange={(e) => {
          setDraft(e.target.value);
          const n = accept(e.target.value);
          if (n !== null) onValue(n);
        }}
        onBlur={() => setDraft(null)}
      />
    </label>
  );
}

function PercentSlider({
  label,
  name,
  value,
  scale,
  onValue,
}: {
  label: string;
  name: string;
  value: number;
  scale: PercentScale;
  onValue: (fraction: number) => void;
}) {
  const pct = sliderPercent(value, scale);
  return (
    <div className="vm-cs-row">
      <span className="vm-cs-label">{label}</span>
      <input
        className="vm-cs-slider"
        type="range"
        aria-label={name}
        min={scale.min}
        max={scale.max}
        step={scale.step}
        value={pct}
        onChange={(e) => onValue(percentFraction(Number(e.target.value)))}
      />
      <output className="vm-cs-value">{pct}%</output>
    </div>
  );
}

function ColorRow({ label, value, onPick }: { label: string; value: string; onPick: (color: string) => void }) {
  return (
    <div className="vm-cs-row">
      <span className="vm-cs-label">{label}</span>
      <ColorPicker value={value} label={label} onPick={onPick} />
    </div>
  );
}

export function CompositeSettings(p: CompositeSettingsProps) {
  const enabled = p.profileSets.filter((s) => s.enabled);
  const enabledIds = enabled.map((s) => s.id);
  return (
    <div className="vm-cs">
      <Switch
        checked={p.rangeMode}
        onChange={p.onRangeMode}
        label="Use date range"
        hint="Off: sum the last N loaded days. On: sum a specific start-to-end date window (within the data you have loaded)."
      />
      {p.rangeMode ? (
        <>
          <label className="vm-cs-row">
            <span className="vm-cs-label">Start</span>
            <input
              className="vm-cs-date"
              type="date"
              aria-label={`${p.labelPrefix} start date`}
              min={p.dateMin}
              max={p.dateMax}
              value={shownDate(p.startDate, p.dateMin)}
              onChange={(e) => p.onStartDate(e.target.value)}
            />
          </label>
          <label className="vm-cs-row">
            <span className="vm-cs-label">End</span>
            <input
              className="vm-cs-date"
              type="date"
              aria-label={`${p.labelPrefix} end date`}
              min={p.dateMin}
              max={p.dateMax}
              value={shownDate(p.endDate, p.dateMax)}
              onChange={(e) => p.onEndDate(e.target.value)}
            />
          </label>
        </>
      ) : (
        <NumberEntry label="Days to load" value={p.days} min={1} accept={daysFromEntry} onValue={p.onDays} />
      )}

      <div className="vm-cs-row">
        <span className="vm-cs-label">Dock side</span>
        {p.dockPicker ?? <span className="vm-cs-dock">{oppositeDockText(p.dockDerivedFrom ?? "left")}</span>}
      </div>

      <PercentSlider
        label="Width"
        name={`${p.labelPrefix} width percent`}
        value={p.widthPct}
        scale={widthScale}
        onValue={p.onWidthPct}
      />
      <PercentSlider
        label="Opacity"
        name={`${p.labelPrefix} opacity percent`}
        value={p.opacity}
        scale={opacityScale}
        onValue={p.onOpacity}
      />

      <ColorRow label="Near color (docked edge)" value={p.nearColor} onPick={p.onNearColor} />
      <ColorRow label="Far color (bar tips)" value={p.farColor} onPick={p.onFarColor} />

      <div className="vm-cs-group" role="group" aria-label="Volume from sets">
        <div className="vm-cs-heading">Volume from sets</div>
        {enabled.length === 0 ? (
          <p className="vm-cs-note">No profile sets enabled.</p>
        ) : (
          enabled.map((s) => (
            <label key={s.id} className="vm-cs-set">
              <input
                type="checkbox"
                checked={isSetChosen(p.fromSets, s.id)}
                onChange={() => p.onFromSets(toggleFromSet(p.fromSets, enabledIds, s.id))}
              />
              <span className="vm-cs-swatch" style={{ background: s.color }} aria-hidden="true" />
              <span>{s.name}</span>
            </label>
          ))
        )}
        {p.first && enabled.length > 0 ? (
          <p className="vm-cs-note">All checked = full 24-hour volume. Uncheck a set (like overnight) for RTH-only.</p>
        ) : null}
      </div>

      <Switch checked={p.vaShow} onChange={p.onVaShow} label="Show value area" />
      {p.vaShow ? (
        <>
          <ColorRow label="VA color" value={p.vaColor} onPick={p.onVaColor} />
          <PercentSlider
            label="VA coverage"
            name={`${p.labelPrefix} value area percent`}
            value={p.vaPercent}
            scale={vaCoverageScale}
            onValue={p.onVaPercent}
          />
        </>
      ) : null}

      <Switch
        checked={p.volFilterOn}
        onChange={p.onVolFilterOn}
        label="Filter low volume"
        hint="Hide price rows whose total volume is below the threshold."
      />
      {p.volFilterOn ? (
        <NumberEntry
          label="Threshold"
          value={p.volThreshold}
          min={0}
          accept={thresholdFromEntry}
          onValue={p.onVolThreshold}
        />
      ) : null}

      {p.first ? (
        <p className="vm-cs-note vm-cs-footnote">
          Sums the volume you have loaded: the last N days, or a chosen date window. Only loaded days count, so load the
          history first if a range reaches back further. Uses evenly-distributed volume for now; a tick feed will make
          it exact.
        </p>
      ) : null}
    </div>
  );
}
