// The style controls of one drawing, by what its tool offers (`drawingEditorCaps`):
// the label of a level line or a box with its placement, the width, the mark and
// text sizes, the fill and the dash. Every control hands a patch of the drawing to
// its owner. Shown in the drawing's menu and under its row in the rail.

import type { ReactNode } from "react";
import {
  defaultFillShown,
  drawingEditorCaps,
  isChoice,
  markSizes,
  shownFillOpacity,
  textSizes,
  widthRowLabel,
} from "../../chart/drawings/editorCaps";
import type { DrawingPatch } from "../../chart/drawings/edits";
import { labelPlacement, type TpoDrawing } from "../../chart/tpoDrawing";
import { Switch } from "../../shell/ui/Switch";
import { ColorPicker } from "../canvas/ColorPicker";
import "./drawings.css";

export interface DrawingStyleEditorProps {
  readonly drawing: TpoDrawing;
  readonly onUpdate: (patch: DrawingPatch) => void;
}

function Row({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="vm-style-row">
      <span className="vm-style-label">{label}</span>
      {children}
    </div>
  );
}

function Choices({
  label,
  options,
  current,
  onPick,
}: {
  label: string;
  options: readonly { label: string; value: number }[];
  current: number;
  onPick: (value: number) => void;
}) {
  return (
    <Row label={label}>
      <div className="vm-style-choices" role="group" aria-label={label}>
        {options.map((o) => (
          <button
            key={o.label}
            type="button"
            className="vm-style-choice"
            aria-label={o.label}
            aria-pressed={isChoice(o.value, current)}
            onClick={() => onPick(o.value)}
          >
            {o.label}
          </button>
        ))}
      </div>
    </Row>
  );
}

export interface LabelPlacementEditorProps {
  readonly side: "left" | "right";
  readonly place: "above" | "below";
  readonly onSide: (side: "left" | "right") => void;
  readonly onPlace: (place: "above" | "below") => void;
  readonly sideGroup?: string;
  readonly placeGroup: string;
}

/** "Position" with the pairs Left / Right and Above / Below, the current one of each pressed. */
export function LabelPlacementEditor({
  side,
  place,
  onSide,
  onPlace,
  sideGroup = "Text side",
  placeGroup,
}: LabelPlacementEditorProps) {
  const pair = <T extends string>(
    name: string,
    values: readonly [T, T],
    labels: [string, string],
    current: T,
    on: (v: T) => void,
  ) => (
    <div className="vm-style-choices" role="group" aria-label={name}>
      {values.map((v, i) => (
        <button key={v} type="button" className="vm-style-choice" aria-pressed={current === v} onClick={() => on(v)}>
          {labels[i]}
        </button>
      ))}
    </div>
  );
  return (
    <div className="vm-style-placement">
      <span className="vm-style-label">Position</span>
      <div className="vm-style-pairs">
        {pair(sideGroup, ["left", "right"] as const, ["Left", "Right"], side, onSide)}
        {pair(placeGroup, ["above", "below"] as const, ["Above", "Below"], place, onPlace)}
      </div>
    </div>
  );
}

export function DrawingStyleEditor({ drawing: d, onUpdate }: DrawingStyleEditorProps) {
  const caps = drawingEditorCaps(d.tool);
  if (!caps.any) return null;
  const placement = labelPlacement(d);
  const placementEditor = (placeGroup: string) => (
    <LabelPlacementEditor
      side={placement.side}
      place={placement.place}
      onSide={(labelSide) => onUpdate({ labelSide })}
      onPlace={(labelPlace) => onUpdate({ labelPlace })}
      placeGroup={placeGroup}
    />
  );
  const opacity = shownFillOpacity(d);
  return (
    <div className="vm-style-editor" data-testid="drawing-style-editor">
      {(caps.levelLabel || caps.boxLabel) && (
        <Row label="Text">
          <input
            type="text"
            className="vm-style-text"
            aria-label={caps.boxLabel ? "Box text" : "Line text"}
            placeholder="Label"
            value={d.text ?? ""}
            onChange={(e) => onUpdate({ text: e.target.value })}
          />
        </Row>
      )}
      {caps.levelLabel && (
        <>
          <Switch
            label="Show price"
            checked={d.labelPrice !== false}
            onChange={() => onUpdate({ labelPrice: d.labelPrice === false })}
          />
          <Switch label="Lock" checked={d.locked === true} onChange={() => onUpdate({ locked: d.locked !== true })} />
          {placementEditor("Above or below the line")}
        </>
      )}
      {caps.boxLabel && (
        <>
          <Switch
            label="Show stats"
            checked={d.labelStats !== false}
            onChange={() => onUpdate({ labelStats: d.labelStats === false })}
          />
          {placementEditor("Above or below the box")}
        </>
      )}
      {caps.widths !== null && (
        <Choices
          label={widthRowLabel(d.tool)}
          options={caps.widths.map((value, i) => ({ label: String(i + 1), value }))}
          current={d.width ?? caps.widths[0]}
          onPick={(width) => onUpdate({ width })}
        />
      )}
      {caps.markSize && (
        <Choices label="Size" options={markSizes} current={d.width ?? 1} onPick={(width) => onUpdate({ width })} />
      )}
      {caps.textSize && (
        <Choices
          label="Text size"
          options={textSizes}
          current={d.fontSize ?? 1}
          onPick={(fontSize) => onUpdate({ fontSize })}
        />
      )}
      {caps.fill && (
        <Row label="Fill">
          <div className="vm-style-choices">
            <ColorPicker
              value={d.fillColor ?? defaultFillShown}
              title="Fill colour"
              label="Fill colour"
              onPick={(fillColor) => onUpdate({ fillColor })}
            />
            <input
              type="range"
              min={0}
              max={100}
              className="vm-style-slider"
              title="Fill opacity"
              aria-label="Fill opacity"
              value={Math.round(opacity * 100)}
              onChange={(e) => onUpdate({ fillOpacity: Number(e.target.value) / 100 })}
            />
            <span className="vm-style-label">{Math.round(opacity * 100)}%</span>
          </div>
        </Row>
      )}
      {caps.dash && (
        <Switch
          label="Dashed"
          ariaLabel="Dashed line"
          checked={d.dash === true}
          onChange={() => onUpdate({ dash: d.dash !== true })}
        />
      )}
    </div>
  );
}
