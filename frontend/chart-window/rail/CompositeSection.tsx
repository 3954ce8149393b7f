// The Chart tab's "Composite" section (composite view): the date ranges of the main
// composite and its extras, the day window, period and tick, and the composite's style.

import { useState } from "react";
import {
  addComposite,
  compositeLimitText,
  compositeRangesOf,
  editComposite,
  maxComposites,
  removeComposite,
  type CompositeRange,
  type CompositeRangeMode,
  type CompositeRangePrefs,
} from "../../chart/compositeRanges";
import { mergeStylePatch } from "../../chart/style";
import { Tooltip } from "../../shell/ui/Tooltip";
import { cx } from "../../shell/ui/cx";
import { StylePanel } from "../canvas/StylePanel";
import type { SteadyRailContext } from "./railTabs";
import { Caption, CheckRow, ChoiceList, DateField, Note, Separator, TimeField } from "./RailControls";
import { periodChoices, railFolds, tickChoices } from "./railRules";
import { RailSection } from "./RailSection";
import { styleDefaultsOf, tickDataOf } from "./styleDefaults";

const periodModes: readonly Exclude<CompositeRangeMode, "custom">[] = ["week", "month", "year"];

function RangeEditor({
  n,
  entry,
  covered,
  bounds,
  removable,
  onEdit,
  onRemove,
}: {
  /** 1 for the main composite. */
  n: number;
  entry: CompositeRange;
  covered: { lo: string | undefined; hi: string | undefined };
  bounds: { min: string; max: string };
  removable: boolean;
  onEdit: (patch: Partial<CompositeRange>) => void;
  onRemove: () => void;
}) {
  const lo = covered.lo ?? bounds.min;
  const hi = covered.hi ?? bounds.max;
  const names =
    n === 1
      ? { start: "Composite start", end: "Composite end" }
      : {
          start: `Composite ${n} start`,
          end: `Composite ${n} end`,
        };
  return (
    <div className="vm-rail-composite" role="group" aria-label={`Composite ${n}`}>
      {removable ? (
        <div className="vm-rail-row">
          <span className="vm-rail-grow">Composite {n}</span>
          <Tooltip text="Remove composite">
            <button type="button" className="vm-rail-x" aria-label={`Remove composite ${n}`} onClick={onRemove}>
              ×
            </button>
          </Tooltip>
        </div>
      ) : null}
      <div className="vm-rail-row">
        {/* An edit of either date fixes both, the other as it resolves now. */}
        <DateField
          label={names.start}
          value={lo}
          min={bounds.min}
          max={bounds.max}
          onChange={(start) => onEdit({ mode: "custom", start, end: hi })}
        />
        <span>to</span>
        <DateField
          label={names.end}
          value={hi}
          min={bounds.min}
          max={bounds.max}
          onChange={(end) => onEdit({ mode: "custom", start: lo, end })}
        />
      </div>
      <div className="vm-rail-row" role="group" aria-label={`Composite ${n} period`}>
        {periodModes.map((m) => (
          <Tooltip key={m} text={`So far this ${m}`}>
            <button
              type="button"
              aria-pressed={entry.mode === m}
              className={cx("vm-rail-chip", entry.mode === m && "vm-rail-chip-on")}
              // The active one goes back to custom dates, keeping the dates it has.
              onClick={() => onEdit({ mode: entry.mode === m ? "custom" : m })}
            >
              {m}
            </button>
          </Tooltip>
        ))}
      </div>
    </div>
  );
}

export function CompositeSection(ctx: SteadyRailContext) {
  const { prefs, setPrefs, view, zone } = ctx;
  const [limitShown, setLimitShown] = useState(false);
  const rangePrefs: CompositeRangePrefs = prefs;
  const ranges = compositeRangesOf(rangePrefs);
  const covered = view?.compositeRanges ?? [];
  const bounds = view?.keyBounds ?? { min: "", max: "" };
  const apply = (patch: Partial<CompositeRangePrefs> | null) => {
    if (patch !== null) setPrefs(patch);
  };
  const atLimit = ranges.length >= maxComposites;
  const defaults = styleDefaultsOf(view);
  const tick = tickDataOf(ctx.dataset);

  return (
    <RailSection title="Composite" fold={railFolds.composite} prefs={prefs} setPrefs={setPrefs}>
      <Note>One merged profile over a date range. Uncheck All day to limit each day to a time window.</Note>
      <Caption>Dates</Caption>
      {ranges.map((entry, i) => (
        <div key={i}>
          {i > 0 ? <Separator /> : null}
          <RangeEditor
            n={i + 1}
            entry={entry}
            covered={covered[i] ?? { lo: undefined, hi: undefined }}
            bounds={bounds}
            removable={ranges.length > 1}
            onEdit={(patch) => apply(editComposite(rangePrefs, i, patch))}
            onRemove={() => {
              setLimitShown(false);
              apply(removeComposite(rangePrefs, i));
            }}
          />
        </div>
      ))}
      <button
        type="button"
        className={cx("vm-button", atLimit && "vm-button-off")}
        aria-disabled={atLimit}
        onClick={() => {
          const last = covered[ranges.length - 1] ?? { lo: undefined, hi: undefined };
          const next = addComposite(rangePrefs, last);
          setLimitShown(next === null);
          apply(next);
        }}
      >
        Add composite
      </button>
      {limitShown && atLimit ? <p className="vm-rail-error">{compositeLimitText()}</p> : null}

      <CheckRow label="All day" checked={prefs.compositeAllDay} onChange={(on) => setPrefs({ compositeAllDay: on })} />
      {!prefs.compositeAllDay ? (
        <div className="vm-rail-row">
          <TimeField
            label="Composite window start"
            minute={prefs.compositeWinStart}
            zone={zone}
            onMinute={(m) => setPrefs({ compositeWinStart: m })}
          />
          <span>to ({zone.abbreviation})</span>
          <TimeField
            label="Composite window end"
            minute={prefs.compositeWinEnd}
            zone={zone}
            onMinute={(m) => setPrefs({ compositeWinEnd: m })}
          />
        </div>
      ) : null}
      <div className="vm-rail-row">
        <ChoiceList
          label="Period"
          caption="Period"
          value={prefs.compositePeriod}
          options={periodChoices}
          onChange={(compositePeriod) => setPrefs({ compositePeriod })}
        />
        <ChoiceList
          label="Tick"
          caption="Tick"
          value={prefs.compositeTick}
          options={tickChoices}
          onChange={(compositeTick) => setPrefs({ compositeTick })}
        />
      </div>
      <Caption>Style</Caption>
      <StylePanel
        style={prefs.compositeStyle}
        onChange={(patch) => setPrefs({ compositeStyle: mergeStylePatch(prefs.compositeStyle, patch) })}
        mode={prefs.chartMode}
        maxVolWidth={50}
        metricFallback={prefs.metric}
        tickSided={tick.sided}
        tickData={tick.data}
        letterDefaults={defaults.letters}
        pocDefaults={defaults.poc}
      />
    </RailSection>
  );
}
