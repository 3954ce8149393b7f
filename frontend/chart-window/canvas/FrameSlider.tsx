// A labelled range slider of the rail and the style panel: the thumb follows the
// pointer at once, the setting is written at most once per animation frame.

import { useState } from "react";
import { useFrameWrite } from "./useFrameWrite";
import "./controls.css";

export interface FrameSliderProps {
  label: string;
  /** The accessible name; the label when absent. */
  name?: string;
  min: number;
  max: number;
  step: number;
  value: number;
  onValue: (value: number) => void;
  /** The reading beside the slider; the value with `decimals` decimals when absent. */
  format?: (value: number) => string;
  decimals?: number;
  disabled?: boolean;
}

export function FrameSlider({
  label,
  name,
  min,
  max,
  step,
  value,
  onValue,
  format,
  decimals = 0,
  disabled,
}: FrameSliderProps) {
  // The value dragged to, shown until the frame's write has come back as `value`.
  const [draft, setDraft] = useState<number | null>(null);
  const write = useFrameWrite((v: number) => {
    onValue(v);
    setDraft(null);
  });
  const shown = draft ?? value;
  return (
    <label className="vm-slider-row">
      <span className="vm-slider-label">{label}</span>
      <input
        type="range"
        className="vm-slider"
        aria-label={name ?? label}
        min={min}
        max={max}
        step={step}
        value={shown}
        disabled={disabled}
        onChange={(e) => {
          const v = Number(e.target.value);
          setDraft(v);
          write(v);
        }}
      />
      <output className="vm-slider-value">{format ? format(shown) : shown.toFixed(decimals)}</output>
    </label>
  );
}
