// The "+ Add set" button at the foot of the Profile sets section and its picker:
// a session preset, one profile per day or per week, month or year, and a colour set.

import { useState } from "react";
import {
  addSetButtonName,
  colorSets,
  defaultPresetId,
  maxProfileSets,
  sessionPresets,
  spanKinds,
  spanLabels,
  type ColorSetId,
  type SessionPresetId,
  type SpanKind,
} from "../../chart/profileSets";
import { cx } from "../../shell/ui/cx";
import "./addSetMenu.css";

export interface AddProfileSetMenuProps {
  count: number;
  max?: number;
  onAdd: (presetId: SessionPresetId, colorSetId: ColorSetId, span: SpanKind) => void;
}

interface Picker {
  preset: SessionPresetId;
  color: ColorSetId;
  span: SpanKind;
  /** A preset was picked by hand: choosing a span no longer picks one. */
  byHand: boolean;
}

const colorOf = (preset: SessionPresetId): ColorSetId =>
  (sessionPresets.find((p) => p.id === preset) ?? sessionPresets[0]).defaultColorSet;

const startPicker = (): Picker => ({
  preset: defaultPresetId,
  color: colorOf(defaultPresetId),
  span: "day",
  byHand: false,
});

export function AddProfileSetMenu({ count, max = maxProfileSets, onAdd }: AddProfileSetMenuProps) {
  const [open, setOpen] = useState(false);
  const [pick, setPick] = useState(startPicker);
  const full = count >= max;

  const pickSpan = (span: SpanKind) =>
    setPick((p) => {
      if (p.byHand) return { ...p, span };
      const preset: SessionPresetId = span === "day" ? "rth" : "fullday";
      return { ...p, span, preset, color: colorOf(preset) };
    });

  return (
    <div className="vm-add-set">
      <button
        type="button"
        className="vm-button vm-add-set-toggle"
        aria-expanded={open && !full}
        disabled={full}
        onClick={() => setOpen((o) => !o)}
      >
        + Add set ({count}/{max})
      </button>
      {open && !full ? (
        <div className="vm-add-set-picker" role="group" aria-label="New profile set">
          <div className="vm-add-set-heading">Session</div>
          <div className="vm-add-set-presets">
            {sessionPresets.map((p) => (
              <button
                key={p.id}
                type="button"
                aria-pressed={pick.preset === p.id}
                className={cx("vm-add-set-preset", pick.preset === p.id && "vm-add-set-on")}
                onClick={() => setPick((s) => ({ ...s, preset: p.id, color: p.defaultColorSet, byHand: true }))}
              >
                <span className="vm-add-set-full">{p.fullLabel}</span>
                <span className="vm-add-set-time">{p.timeframeLabel}</span>
              </button>
            ))}
          </div>
          <div className="vm-add-set-heading">Profile per</div>
          <div className="vm-segmented" role="group" aria-label="Profile per">
            {spanKinds.map((k) => (
              <button
                key={k}
                type="button"
                aria-pressed={pick.span === k}
                className={cx("vm-segment", pick.span === k && "vm-segment-on")}
                onClick={() => pickSpan(k)}
              >
                {spanLabels[k]}
              </button>
            ))}
          </div>
          {pick.span !== "day" ? (
            <p className="vm-add-set-note">
              {`One volume profile per ${spanLabels[pick.span].toLowerCase()} from this session's hours, placed on its last day. Value area, POC and naked VPOC as usual; no TPO letters.`}
            </p>
          ) : null}
          <div className="vm-add-set-heading">Color</div>
          <div className="vm-add-set-colors" role="group" aria-label="Color">
            {colorSets.map((c) => (
              <button
                key={c.id}
                type="button"
                aria-label={c.label}
                title={c.label}
                aria-pressed={pick.color === c.id}
                className={cx("vm-add-set-swatch", pick.color === c.id && "vm-add-set-on")}
                style={{ background: c.accent }}
                onClick={() => setPick((s) => ({ ...s, color: c.id }))}
              />
            ))}
          </div>
          <button
            type="button"
            className="vm-button vm-button-primary"
            onClick={() => {
              onAdd(pick.preset, pick.color, pick.span);
              setOpen(false);
            }}
          >
            Add {addSetButtonName(pick.preset, pick.span)} set
          </button>
        </div>
      ) : null}
    </div>
  );
}
