// The style panel: every control of one profile style (a set's, or the composite's),
// each writing its patch at once; the owner merges the patch into the style. A
// span set (week, month or year) draws a volume-only composite, so only the
// controls that apply to it are offered.

import { useState, type ReactNode } from "react";
import {
  addVolumeColumn,
  displayModeLabels,
  editableColumns,
  footprintIndex,
  imbalanceFloorFromEntry,
  imbalanceRatioFromEntry,
  movedOrder,
  moveColumn,
  orderRows,
  paintFromSetPatch,
  patchColumn,
  plainColumnIndices,
  removeColumn,
  tierMidPct,
  tierPctFromEntry,
  undoPaintPatch,
  withFootprint,
} from "../../chart/stylePanel";
import {
  volumeColumns,
  type LineStyle,
  type ProfileStyle,
  type VolumeColumn,
  type VolumeColumnStyle,
} from "../../chart/style";
import { adaptColor, type ColorMode } from "../../chart/themes";
import { ColorPicker } from "./ColorPicker";
import { FrameSlider } from "./FrameSlider";
import { SegmentedControl } from "./SmallControls";
import "./stylePanel.css";

export interface StylePanelProps {
  style: ProfileStyle;
  onChange: (patch: Partial<ProfileStyle>) => void;
  /** The chart mode, for the colour previews. */
  mode?: ColorMode;
  /** Upper bound of the volume width sliders. */
  maxVolWidth?: number;
  /** The chart's minute volume at price carries buyer and seller volume. */
  tickSided?: boolean;
  /** The chart has minute volume at price from tick data. */
  tickData?: boolean;
  /** The set's colour; absent for the composite style. */
  setColor?: string;
  showExpandRecency?: boolean;
  metricFallback?: "tpo" | "volume";
  letterDefaults?: { letter: string; single: string; out: string };
  pocDefaults?: { vpoc: string; tpoc: string; trail: string };
  spanSet?: boolean;
}

const tickDataText = "Tick data required";

const lineStyles: readonly { value: LineStyle; label: string }[] = [
  { value: "solid", label: "Solid" },
  { value: "dashed", label: "Dashed" },
  { value: "dotted", label: "Dotted" },
];

const numberStyles = [
  { value: "total", label: "Total" },
  { value: "delta", label: "Delta" },
  { value: "bidask", label: "Bid/Ask" },
] as const;

const abbreviation = [
  { value: 0, label: "Abbreviated" },
  { value: 1, label: "Unabbreviated" },
] as const;

/** A colour box and, outside the dark mode, how the chart draws that colour now. */
export function ModeColorSwatch({
  value,
  label,
  mode = "dark",
  onPick,
}: {
  value: string;
  label: string;
  mode?: ColorMode;
  onPick: (color: string) => void;
}) {
  return (
    <span className="vm-sp-swatch">
      <ColorPicker value={value} label={label} onPick={onPick} />
      {mode !== "dark" ? (
        <span
          className="vm-sp-preview"
          title="How it looks on the chart now"
          style={{ background: adaptColor(value, mode) }}
        />
      ) : null}
    </span>
  );
}

/** A number box that keeps what is typed while focused and hands each entry to `onEntry`. */
function NumberBox({
  label,
  value,
  min,
  max,
  step = 1,
  onEntry,
}: {
  label: string;
  value: number;
  min: number;
  max: number;
  step?: number;
  onEntry: (text: string) => void;
}) {
  const [draft, setDraft] = useState<string | null>(null);
  return (
    <label className="vm-sp-number">
      <span>{label}</span>
      <input
        type="number"
        min={min}
        max={max}
        step={step}
        value={draft ?? String(value)}
        onChange={(e) => {
          setDraft(e.target.value);
          onEntry(e.target.value);
        }}
        onBlur={() => setDraft(null)}
      />
    </label>
  );
}

export interface TierKeys {
  readonly high: string;
  readonly mid: string;
  readonly low: string;
  readonly top: string;
  readonly bottom: string;
}

/** Three tier colours and the two cuts, each edit passing only the changed key. */
export function TierEditor({
  keys,
  high,
  mid,
  low,
  top,
  bottom,
  mode,
  onChange,
}: {
  keys: TierKeys;
  high: string;
  mid: string;
  low: string;
  top: number;
  bottom: number;
  mode?: ColorMode;
  onChange: (patch: Record<string, string | number>) => void;
}) {
  return (
    <div className="vm-sp-tiers">
      <div className="vm-sp-tier-colors">
        {(
          [
            ["High", keys.high, high],
            ["Mid", keys.mid, mid],
            ["Low", keys.low, low],
          ] as const
        ).map(([name, key, color]) => (
          <span key={name} className="vm-sp-tier-color">
            <span>{name}</span>
            <ModeColorSwatch
              value={color}
              label={`${name} tier color`}
              mode={mode}
              onPick={(c) => onChange({ [key]: c })}
            />
          </span>
        ))}
      </div>
      <div className="vm-sp-tier-cuts">
        <NumberBox
          label="Top %"
          value={top}
          min={0}
          max={100}
          onEntry={(t) => onChange({ [keys.top]: tierPctFromEntry(t, bottom) })}
        />
        <NumberBox
          label="Bottom %"
          value={bottom}
          min={0}
          max={100}
          onEntry={(t) => onChange({ [keys.bottom]: tierPctFromEntry(t, top) })}
        />
        <span className="vm-sp-mid">Mid {tierMidPct(top, bottom)}%</span>
      </div>
    </div>
  );
}

function Check({
  label,
  checked,
  onChange,
  disabled,
}: {
  label: string;
  checked: boolean;
  onChange: (on: boolean) => void;
  disabled?: boolean;
}) {
  return (
    <label className={disabled ? "vm-sp-check vm-sp-dim" : "vm-sp-check"}>
      <input type="checkbox" checked={checked} disabled={disabled} onChange={(e) => onChange(e.target.checked)} />
      <span>{label}</span>
    </label>
  );
}

function Choice<T extends string | number>({
  caption,
  name,
  value,
  options,
  onChange,
  disabled,
  note,
}: {
  /** The line above the buttons; none when absent. */
  caption?: string;
  /** The group's accessible name; the caption when absent. */
  name?: string;
  value: T;
  options: readonly { value: T; label: string }[];
  onChange: (v: T) => void;
  disabled?: boolean;
  note?: string;
}) {
  return (
    <div className={disabled ? "vm-sp-choice vm-sp-dim" : "vm-sp-choice"}>
      {caption !== undefined ? <span className="vm-sp-caption">{caption}</span> : null}
      <SegmentedControl
        label={name ?? caption}
        value={value}
        options={options}
        onChange={onChange}
        disabled={disabled}
      />
      {note !== undefined ? <span className="vm-sp-note">{note}</span> : null}
    </div>
  );
}

function Swatch({
  label,
  name,
  value,
  mode,
  onPick,
  extra,
}: {
  label: string;
  /** The colour box's name, where the label alone repeats in the panel. */
  name?: string;
  value: string;
  mode?: ColorMode;
  onPick: (c: string) => void;
  extra?: ReactNode;
}) {
  return (
    <div className="vm-sp-row">
      <span className="vm-sp-label">{label}</span>
      {extra}
      <ModeColorSwatch value={value} label={name ?? label} mode={mode} onPick={onPick} />
    </div>
  );
}

function Heading({ children }: { children: ReactNode }) {
  return <div className="vm-sp-heading">{children}</div>;
}

function ResetButton({ onClick }: { onClick: () => void }) {
  return (
    <button type="button" className="vm-sp-reset" title="Reset to theme" aria-label="Reset to theme" onClick={onClick}>
      ↺
    </button>
  );
}

const num = (v: number | undefined, shown: number) => (typeof v === "number" && Number.isFinite(v) ? v : shown);

export function StylePanel(p: StylePanelProps) {
  const {
    style: s,
    onChange,
    mode = "dark",
    maxVolWidth = 10,
    tickSided = true,
    tickData = true,
    setColor,
    showExpandRecency = false,
    metricFallback = "tpo",
    letterDefaults = { letter: "#ffffff", single: "#ffff00", out: "#7a7a7a" },
    pocDefaults = { vpoc: "#00d0d0", tpoc: "#00ff36", trail: "#ffd700" },
    spanSet = false,
  } = p;
  const set = (patch: Partial<ProfileStyle>) => onChange(patch);
  const raw = editableColumns(s);
  const shown = volumeColumns(s);
  const writeColumns = (volumes: VolumeColumnStyle[]) => set({ volumes });
  const editColumn = (i: number, patch: Partial<VolumeColumnStyle>) => writeColumns(patchColumn(raw, i, patch));
  const plain = plainColumnIndices(raw);
  const fp = footprintIndex(raw);
  const volWidthStep = maxVolWidth > 10 ? 0.5 : 0.1;
  const cVol = { high: s.cVolHigh ?? "#ff0000", mid: s.cVolMid ?? "#ff2ea8", low: s.cVolLow ?? "#f0f0f0" };
  const tierTop = s.tierTopPct ?? 30;
  const tierBot = s.tierBotPct ?? 30;
  const scheme = s.tpoColorScheme ?? "tolvane";
  const expanded = s.showExpanded === true;
  const footprintData = tickSided && tickData;

  return (
    <div className="vm-sp" data-span-set={spanSet ? "" : undefined}>
      <Heading>TPO &amp; profile set</Heading>
      {spanSet ? (
        <p className="vm-sp-note">
          Weekly, monthly and yearly sets draw the volume profile only: total volume, the value area (from TPO time or
          volume, your choice), the VPOC and time-POC lines, data numbers, open / close and halfback. Letters, expanded
          and current-period objects, footprint, delta and bid/ask, time splits, the IB and tails do not apply here.
        </p>
      ) : (
        <>
          <Check label="Show TPO letters" checked={s.showTpo !== false} onChange={(showTpo) => set({ showTpo })} />
          <Choice
            caption="Letter colors"
            value={scheme}
            options={[
              { value: "tolvane", label: "One color" },
              { value: "classic", label: "Value area" },
              { value: "volume", label: "Volume tiers" },
            ]}
            onChange={(tpoColorScheme) => set({ tpoColorScheme })}
          />
          {scheme === "tolvane" ? (
            <Swatch
              label="Letters"
              value={s.cLetter ?? letterDefaults.letter}
              mode={mode}
              onPick={(cLetter) => set({ cLetter })}
              extra={s.cLetter !== undefined ? <ResetButton onClick={() => set({ cLetter: undefined })} /> : null}
            />
          ) : null}
          {scheme === "classic" ? (
            <>
              <Swatch
                label="In value area"
                value={s.cLetter ?? letterDefaults.letter}
                mode={mode}
                onPick={(cLetter) => set({ cLetter })}
              />
              <Swatch
                label="Singles"
                value={s.cSingle ?? letterDefaults.single}
                mode={mode}
                onPick={(cSingle) => set({ cSingle })}
              />
              <Swatch
                label="Outside"
                value={s.cOut ?? letterDefaults.out}
                mode={mode}
                onPick={(cOut) => set({ cOut })}
              />
              {s.cLetter !== undefined || s.cSingle !== undefined || s.cOut !== undefined ? (
                <ResetButton onClick={() => set({ cLetter: undefined, cSingle: undefined, cOut: undefined })} />
              ) : null}
            </>
          ) : null}
        </>
      )}

      {setColor !== undefined ? (
        s.stampUndo === undefined ? (
          <button
            type="button"
            className="vm-button"
            title="One-time stamp: colors the value area, POC lines, and every tier palette from this set's color"
            onClick={() => set(paintFromSetPatch(s, setColor))}
          >
            Paint from set color
          </button>
        ) : (
          <button
            type="button"
            className="vm-button"
            title="Put back the colors the last Paint overwrote"
            onClick={() => set(undoPaintPatch(s))}
          >
            Undo paint
          </button>
        )
      ) : null}

      {!spanSet ? (
        <>
          {scheme === "volume" ? (
            <>
              <span className="vm-sp-caption">Letter tier colors</span>
              <TierEditor
                keys={{
                  high: "cTpoHigh",
                  mid: "cTpoMid",
                  low: "cTpoLow",
                  top: "tpoTierTopPct",
                  bottom: "tpoTierBotPct",
                }}
                high={s.cTpoHigh ?? cVol.high}
                mid={s.cTpoMid ?? cVol.mid}
                low={s.cTpoLow ?? cVol.low}
                top={s.tpoTierTopPct ?? tierTop}
                bottom={s.tpoTierBotPct ?? tierBot}
                mode={mode}
                onChange={set}
              />
            </>
          ) : null}
          <Check label="TPO as blocks" checked={s.blockMode === true} onChange={(blockMode) => set({ blockMode })} />
          <FrameSlider
            label="Letter size"
            min={0.7}
            max={1.3}
            step={0.05}
            decimals={2}
            value={num(s.letterScale, 1)}
            onValue={(letterScale) => set({ letterScale })}
          />
          <Check label="Expanded profile" checked={expanded} onChange={(showExpanded) => set({ showExpanded })} />
          {showExpandRecency ? (
            <Choice
              caption="Expand"
              value={num(s.expandRecentDays, 0)}
              options={[0, 1, 2, 3, 5].map((n) => ({ value: n, label: n === 0 ? "All" : String(n) }))}
              onChange={(expandRecentDays) => set({ expandRecentDays })}
              disabled={!expanded}
            />
          ) : null}
          <Check
            label="Halfback per period"
            checked={s.expandHalfback === true}
            disabled={!expanded}
            onChange={(expandHalfback) => set({ expandHalfback })}
          />
        </>
      ) : null}

      <Check label="Volume-POC line" checked={s.showPoc === true} onChange={(showPoc) => set({ showPoc })} />
      {s.showPoc === true ? (
        <LineControls
          name="Volume-POC line"
          mode={mode}
          color={s.vpocColor ?? pocDefaults.vpoc}
          width={num(s.vpocWidth, 1.25)}
          lineStyle={s.vpocStyle ?? "dashed"}
          opacity={num(s.vpocOpacity, 1)}
          onColor={(vpocColor) => set({ vpocColor })}
          onWidth={(vpocWidth) => set({ vpocWidth })}
          onStyle={(vpocStyle) => set({ vpocStyle })}
          onOpacity={(vpocOpacity) => set({ vpocOpacity })}
        />
      ) : null}

      {!spanSet ? (
        <>
          <Check label="Time-POC coloring" checked={s.showTpoc !== false} onChange={(showTpoc) => set({ showTpoc })} />
          {s.showTpoc !== false ? (
            <>
              <Swatch
                label="Current color"
                value={s.tpocColor ?? pocDefaults.tpoc}
                mode={mode}
                onPick={(tpocColor) => set({ tpocColor })}
              />
              <Swatch
                label="Trail color"
                value={s.tpocTrailColor ?? pocDefaults.trail}
                mode={mode}
                onPick={(tpocTrailColor) => set({ tpocTrailColor })}
              />
            </>
          ) : null}
        </>
      ) : null}

      <Check
        label="Time-POC line"
        checked={s.showTpocLine === true}
        onChange={(showTpocLine) => set({ showTpocLine })}
      />
      {s.showTpocLine === true ? (
        <LineControls
          name="Time-POC line"
          mode={mode}
          color={s.tpocLineColor ?? pocDefaults.tpoc}
          width={num(s.tpocLineWidth, 1.25)}
          lineStyle={s.tpocLineStyle ?? "dashed"}
          opacity={num(s.tpocLineOpacity, 1)}
          onColor={(tpocLineColor) => set({ tpocLineColor })}
          onWidth={(tpocLineWidth) => set({ tpocLineWidth })}
          onStyle={(tpocLineStyle) => set({ tpocLineStyle })}
          onOpacity={(tpocLineOpacity) => set({ tpocLineOpacity })}
        />
      ) : null}

      <Heading>Volume profiles</Heading>
      <Check label="Volume profile" checked={s.showVolume !== false} onChange={(showVolume) => set({ showVolume })} />
      {s.showVolume !== false ? (
        <>
          {plain.map((i, n) => (
            <VolumeColumnEditor
              key={i}
              number={n + 1}
              many={plain.length > 1}
              first={n === 0}
              last={n === plain.length - 1}
              column={shown[i]}
              mode={mode}
              spanSet={spanSet}
              tickSided={tickSided}
              tickData={tickData}
              maxVolWidth={maxVolWidth}
              volWidthStep={volWidthStep}
              onPatch={(patch) => editColumn(i, patch)}
              onMove={(dir) => writeColumns(moveColumn(raw, i, dir))}
              onRemove={() => writeColumns(removeColumn(raw, i))}
            />
          ))}
          <button type="button" className="vm-button vm-sp-add" onClick={() => writeColumns(addVolumeColumn(raw))}>
            + Add volume profile
          </button>
        </>
      ) : null}

      {!spanSet ? (
        <>
          <Check
            label="Current-period volume"
            checked={s.showCurrentVol === true}
            onChange={(showCurrentVol) => set({ showCurrentVol })}
          />
          {s.showCurrentVol === true || s.showCpData === true ? (
            <>
              <Check
                label="Current-period tiers"
                checked={s.cpTiered ?? s.tierVolume !== false}
                onChange={(cpTiered) => set({ cpTiered })}
              />
              {(s.cpTiered ?? s.tierVolume !== false) ? (
                <TierEditor
                  keys={{ high: "cCpHigh", mid: "cCpMid", low: "cCpLow", top: "cpTierTopPct", bottom: "cpTierBotPct" }}
                  high={s.cCpHigh ?? cVol.high}
                  mid={s.cCpMid ?? cVol.mid}
                  low={s.cCpLow ?? cVol.low}
                  top={s.cpTierTopPct ?? tierTop}
                  bottom={s.cpTierBotPct ?? tierBot}
                  mode={mode}
                  onChange={set}
                />
              ) : null}
              <Check
                label="Mirror current-period bars"
                checked={s.mirrorVolume === true}
                onChange={(mirrorVolume) => set({ mirrorVolume })}
              />
            </>
          ) : null}
        </>
      ) : null}

      <Check label="Data: volume numbers" checked={s.showData === true} onChange={(showData) => set({ showData })} />
      <Choice
        name="Volume number format"
        value={s.volNumberFull === true ? 1 : 0}
        options={abbreviation}
        onChange={(v) => set({ volNumberFull: v === 1 })}
        disabled={s.showData !== true}
      />
      {s.showData === true ? (
        <>
          <Choice
            caption="Number style"
            value={s.dataMode ?? "total"}
            options={numberStyles}
            onChange={(dataMode) => set({ dataMode })}
            disabled={!tickSided}
            note={tickSided ? undefined : tickDataText}
          />
          {tickSided && (s.dataMode ?? "total") !== "total" ? (
            <>
              <Swatch
                label="Buyers"
                value={s.cDataPos ?? "#00c853"}
                mode={mode}
                onPick={(cDataPos) => set({ cDataPos })}
              />
              <Swatch
                label="Sellers"
                value={s.cDataNeg ?? "#ff1744"}
                mode={mode}
                onPick={(cDataNeg) => set({ cDataNeg })}
              />
            </>
          ) : null}
          {(s.dataMode ?? "total") === "total" ? (
            <>
              <Check
                label="Tiered numbers"
                checked={s.dataTiered ?? s.tierVolume !== false}
                onChange={(dataTiered) => set({ dataTiered })}
              />
              {(s.dataTiered ?? s.tierVolume !== false) ? (
                <TierEditor
                  keys={{
                    high: "cDataHigh",
                    mid: "cDataMid",
                    low: "cDataLow",
                    top: "dataTierTopPct",
                    bottom: "dataTierBotPct",
                  }}
                  high={s.cDataHigh ?? cVol.high}
                  mid={s.cDataMid ?? cVol.mid}
                  low={s.cDataLow ?? cVol.low}
                  top={s.dataTierTopPct ?? tierTop}
                  bottom={s.dataTierBotPct ?? tierBot}
                  mode={mode}
                  onChange={set}
                />
              ) : null}
            </>
          ) : null}
        </>
      ) : null}

      {!spanSet ? (
        <>
          <Check
            label="Data: current-period numbers"
            checked={s.showCpData === true}
            onChange={(showCpData) => set({ showCpData })}
          />
          <Choice
            name="Current-period number format"
            value={s.cpNumberFull === true ? 1 : 0}
            options={abbreviation}
            onChange={(v) => set({ cpNumberFull: v === 1 })}
            disabled={s.showCpData !== true}
          />

          <Heading>Footprint</Heading>
          <Check
            label="Show footprint"
            checked={fp >= 0}
            disabled={!footprintData}
            onChange={(on) => writeColumns(withFootprint(raw, on))}
          />
          {!footprintData ? <span className="vm-sp-note">{tickDataText}</span> : null}
          {fp >= 0 && footprintData ? (
            <FootprintEditor
              column={shown[fp]}
              mode={mode}
              maxVolWidth={maxVolWidth}
              volWidthStep={volWidthStep}
              onPatch={(patch) => editColumn(fp, patch)}
            />
          ) : null}
        </>
      ) : null}

      <Heading>Value area</Heading>
      <Check
        label="Value area"
        checked={s.showValueArea !== false}
        onChange={(showValueArea) => set({ showValueArea })}
      />
      <Choice
        caption="Calculate from"
        value={s.valueAreaMetric ?? metricFallback}
        options={[
          { value: "tpo", label: "TPO" },
          { value: "volume", label: "Volume" },
        ]}
        onChange={(valueAreaMetric) => set({ valueAreaMetric })}
      />
      {s.showValueArea !== false ? (
        <>
          <Swatch
            label="Outline color"
            value={s.vaEdgeColor ?? "#2f6fdf"}
            mode={mode}
            onPick={(vaEdgeColor) => set({ vaEdgeColor })}
          />
          <FrameSlider
            label="Outline width"
            min={0}
            max={5}
            step={0.5}
            decimals={1}
            value={num(s.vaEdgeWidth, 1)}
            onValue={(vaEdgeWidth) => set({ vaEdgeWidth })}
          />
          <Swatch
            label="Bg color"
            value={s.vaFillColor ?? "#2f6fdf"}
            mode={mode}
            onPick={(vaFillColor) => set({ vaFillColor })}
          />
          <FrameSlider
            label="Bg opacity"
            min={0}
            max={1}
            step={0.02}
            decimals={2}
            value={num(s.vaFillOpacity, 0.12)}
            onValue={(vaFillOpacity) => set({ vaFillOpacity })}
          />
        </>
      ) : null}

      <Heading>Layout</Heading>
      <FrameSlider
        label="Object gap"
        min={0.3}
        max={4}
        step={0.1}
        decimals={1}
        value={num(s.objectGap, 1)}
        onValue={(objectGap) => set({ objectGap })}
      />
      {!spanSet ? (
        <FrameSlider
          label="Letter gap"
          min={0.5}
          max={2.5}
          step={0.1}
          decimals={1}
          value={num(s.letterSpacing, 1)}
          onValue={(letterSpacing) => set({ letterSpacing })}
        />
      ) : null}
      <OrderList style={s} spanSet={spanSet} onOrder={(objectOrder) => set({ objectOrder })} />

      <Heading>Markers</Heading>
      <div className="vm-sp-markers" role="group" aria-label="Markers">
        {!spanSet ? (
          <Marker
            name="Initial balance"
            on={s.showIb === true}
            color={s.cIb ?? "#00c853"}
            mode={mode}
            onOn={(showIb) => set({ showIb })}
            onColor={(cIb) => set({ cIb })}
          />
        ) : null}
        <Marker
          name="Opening price"
          on={s.showOpen === true}
          color={s.cOpen ?? "#00c853"}
          mode={mode}
          onOn={(showOpen) => set({ showOpen })}
          onColor={(cOpen) => set({ cOpen })}
        />
        <FrameSlider
          label="Open dot size"
          min={1}
          max={8}
          step={0.5}
          decimals={1}
          value={num(s.openSize, 2.5)}
          onValue={(openSize) => set({ openSize })}
        />
        <Marker
          name="Current / close"
          on={s.showClose === true}
          color={s.cClose ?? "#00c853"}
          mode={mode}
          onOn={(showClose) => set({ showClose })}
          onColor={(cClose) => set({ cClose })}
        />
        <FrameSlider
          label="Close box size"
          min={0.5}
          max={5}
          step={0.5}
          decimals={1}
          value={num(s.closeSize, 1.5)}
          onValue={(closeSize) => set({ closeSize })}
        />
        {!spanSet ? (
          <>
            <Marker
              name="Buying tail"
              on={s.showBuyTail === true}
              color={s.cBuyTail ?? "#00c853"}
              mode={mode}
              onOn={(showBuyTail) => set({ showBuyTail })}
              onColor={(cBuyTail) => set({ cBuyTail })}
            />
            <Marker
              name="Selling tail"
              on={s.showSellTail === true}
              color={s.cSellTail ?? "#ff1744"}
              mode={mode}
              onOn={(showSellTail) => set({ showSellTail })}
              onColor={(cSellTail) => set({ cSellTail })}
            />
            <Marker
              name="Single prints"
              on={s.showSingles === true}
              color={s.cSingles ?? "#ffff00"}
              mode={mode}
              onOn={(showSingles) => set({ showSingles })}
              onColor={(cSingles) => set({ cSingles })}
            />
          </>
        ) : null}
      </div>

      <Check
        label="Halfback line"
        checked={s.showHalfback === true}
        onChange={(showHalfback) => set({ showHalfback })}
      />
      {s.showHalfback === true ? (
        <LineControls
          name="Halfback line"
          mode={mode}
          color={s.cHalfback ?? "#ffffff"}
          width={num(s.halfbackWidth, 1.5)}
          lineStyle={s.halfbackStyle ?? "dashed"}
          opacity={num(s.halfbackOpacity, 1)}
          onColor={(cHalfback) => set({ cHalfback })}
          onWidth={(halfbackWidth) => set({ halfbackWidth })}
          onStyle={(halfbackStyle) => set({ halfbackStyle })}
          onOpacity={(halfbackOpacity) => set({ halfbackOpacity })}
        />
      ) : null}
    </div>
  );
}

/** Colour, width, style and opacity of one of the style's lines (VPOC, time POC, halfback). */
function LineControls(p: {
  name: string;
  mode: ColorMode;
  color: string;
  width: number;
  lineStyle: LineStyle;
  opacity: number;
  onColor: (c: string) => void;
  onWidth: (w: number) => void;
  onStyle: (s: LineStyle) => void;
  onOpacity: (o: number) => void;
}) {
  return (
    <div className="vm-sp-sub" role="group" aria-label={p.name}>
      <Swatch label="Line color" name={`${p.name} color`} value={p.color} mode={p.mode} onPick={p.onColor} />
      <FrameSlider
        label="Line width"
        name={`${p.name} width`}
        min={0.5}
        max={5}
        step={0.5}
        decimals={1}
        value={p.width}
        onValue={p.onWidth}
      />
      <Choice caption="Line style" value={p.lineStyle} options={lineStyles} onChange={p.onStyle} />
      <FrameSlider
        label="Opacity"
        name={`${p.name} opacity`}
        min={0.1}
        max={1}
        step={0.05}
        decimals={2}
        value={p.opacity}
        onValue={p.onOpacity}
      />
    </div>
  );
}

function Marker(p: {
  name: string;
  on: boolean;
  color: string;
  mode: ColorMode;
  onOn: (on: boolean) => void;
  onColor: (c: string) => void;
}) {
  return (
    <div className="vm-sp-row vm-sp-marker">
      <label className="vm-sp-check">
        <input type="checkbox" checked={p.on} onChange={(e) => p.onOn(e.target.checked)} />
        <span>{p.name}</span>
      </label>
      <ModeColorSwatch value={p.color} label={`${p.name} color`} mode={p.mode} onPick={p.onColor} />
    </div>
  );
}

/** One plain volume column of the list. */
function VolumeColumnEditor(p: {
  number: number;
  many: boolean;
  first: boolean;
  last: boolean;
  column: VolumeColumn;
  mode: ColorMode;
  spanSet: boolean;
  tickSided: boolean;
  tickData: boolean;
  maxVolWidth: number;
  volWidthStep: number;
  onPatch: (patch: Partial<VolumeColumnStyle>) => void;
  onMove: (dir: -1 | 1) => void;
  onRemove: () => void;
}) {
  const c = p.column;
  const mode = p.spanSet ? "total" : c.mode;
  const split = c.split ?? "session";
  const cells = c.cellNumbers ?? "off";
  return (
    <div className="vm-sp-column" role="group" aria-label={`Profile ${p.number}`}>
      {p.many ? (
        <div className="vm-sp-column-head">
          <span>Profile {p.number}</span>
          <button type="button" title="Move left on the chart" disabled={p.first} onClick={() => p.onMove(-1)}>
            ↑
          </button>
          <button type="button" title="Move right on the chart" disabled={p.last} onClick={() => p.onMove(1)}>
            ↓
          </button>
          <button type="button" title="Remove this volume profile" onClick={p.onRemove}>
            ×
          </button>
        </div>
      ) : null}
      {!p.spanSet ? (
        <Choice
          caption="Volume style"
          value={c.mode}
          options={numberStyles}
          onChange={(m) => p.onPatch({ mode: m })}
          disabled={!p.tickSided}
          note={p.tickSided ? undefined : tickDataText}
        />
      ) : null}
      {mode === "total" ? (
        <>
          <Check label="Tiered colors" checked={c.tiered} onChange={(tiered) => p.onPatch({ tiered })} />
          {c.tiered ? (
            <TierEditor
              keys={{ high: "cHigh", mid: "cMid", low: "cLow", top: "tierTopPct", bottom: "tierBotPct" }}
              high={c.cHigh}
              mid={c.cMid}
              low={c.cLow}
              top={c.tierTopPct}
              bottom={c.tierBotPct}
              mode={p.mode}
              onChange={p.onPatch}
            />
          ) : (
            <Swatch
              label="Bar color"
              value={c.cVol ?? "#f0f0f0"}
              mode={p.mode}
              onPick={(cVol) => p.onPatch({ cVol })}
            />
          )}
        </>
      ) : null}
      {mode === "delta" && p.tickSided ? (
        <>
          <Swatch label="Buyers won" value={c.cVolPos} mode={p.mode} onPick={(cVolPos) => p.onPatch({ cVolPos })} />
          <Swatch label="Sellers won" value={c.cVolNeg} mode={p.mode} onPick={(cVolNeg) => p.onPatch({ cVolNeg })} />
        </>
      ) : null}
      {mode === "bidask" && p.tickSided ? (
        <>
          <Choice
            caption="Layout"
            value={c.bidAskLayout}
            options={[
              { value: "mirror", label: "Mirror split" },
              { value: "stacked", label: "Stacked" },
            ]}
            onChange={(bidAskLayout) => p.onPatch({ bidAskLayout })}
          />
          <Swatch label="Buyers" value={c.cVolPos} mode={p.mode} onPick={(cVolPos) => p.onPatch({ cVolPos })} />
          <Swatch label="Sellers" value={c.cVolNeg} mode={p.mode} onPick={(cVolNeg) => p.onPatch({ cVolNeg })} />
        </>
      ) : null}
      {!p.spanSet ? (
        <>
          <Choice
            caption="Time split"
            value={split}
            options={[
              { value: "session", label: "Session" },
              { value: "60m", label: "60m" },
              { value: "30m", label: "30m" },
              { value: "15m", label: "15m" },
              { value: "5m", label: "5m" },
            ]}
            onChange={(v) => p.onPatch({ split: v })}
            disabled={!p.tickData}
            note={p.tickData ? undefined : tickDataText}
          />
          {split !== "session" ? (
            <>
              <Choice
                caption="Cell numbers"
                value={cells}
                options={[
                  { value: "off", label: "Off" },
                  { value: "bidask", label: "Bid×Ask" },
                  { value: "delta", label: "Delta" },
                  { value: "total", label: "Total" },
                ]}
                onChange={(v) => p.onPatch({ cellNumbers: v })}
              />
              {cells !== "off" ? (
                <Swatch
                  label="Number color"
                  value={c.cellNumberColor ?? "#ffffff"}
                  mode={p.mode}
                  onPick={(cellNumberColor) => p.onPatch({ cellNumberColor })}
                />
              ) : null}
              <FrameSlider
                label="Split gap"
                min={0}
                max={5}
                step={0.25}
                decimals={2}
                value={num(c.splitGap, 0)}
                onValue={(splitGap) => p.onPatch({ splitGap })}
              />
            </>
          ) : null}
        </>
      ) : null}
      <FrameSlider
        label="Vol gamma"
        min={0.2}
        max={1}
        step={0.05}
        decimals={2}
        value={c.gamma}
        onValue={(gamma) => p.onPatch({ gamma })}
      />
      <FrameSlider
        label="Vol width"
        min={0.3}
        max={p.maxVolWidth}
        step={p.volWidthStep}
        decimals={1}
        value={c.width}
        onValue={(width) => p.onPatch({ width })}
      />
      <Check label="Flip bars" checked={c.mirror} onChange={(mirror) => p.onPatch({ mirror })} />
    </div>
  );
}

/** The first footprint column's settings. */
function FootprintEditor(p: {
  column: VolumeColumn;
  mode: ColorMode;
  maxVolWidth: number;
  volWidthStep: number;
  onPatch: (patch: Partial<VolumeColumnStyle>) => void;
}) {
  const c = p.column;
  const barsOff = c.barsOff === true;
  const cells = c.cellNumbers ?? "off";
  const cellChoices = [
    { value: "bidask", label: "Bid×Ask" },
    { value: "delta", label: "Delta" },
    { value: "total", label: "Total" },
    ...(barsOff ? [] : [{ value: "off", label: "Off" }]),
  ] as const;
  return (
    <div className="vm-sp-sub" role="group" aria-label="Footprint">
      <Choice
        caption="Bar period"
        value={c.split ?? "5m"}
        options={[
          { value: "60m", label: "60m" },
          { value: "30m", label: "30m" },
          { value: "15m", label: "15m" },
          { value: "5m", label: "5m" },
        ]}
        onChange={(split) => p.onPatch({ split })}
      />
      <Choice
        caption="Cell numbers"
        value={cells}
        options={cellChoices}
        onChange={(v) => p.onPatch({ cellNumbers: v as VolumeColumnStyle["cellNumbers"] })}
      />
      {cells !== "off" ? (
        <>
          <Swatch
            label="Number color"
            value={c.cellNumberColor ?? "#ffffff"}
            mode={p.mode}
            onPick={(cellNumberColor) => p.onPatch({ cellNumberColor })}
          />
          <Choice
            name="Cell number format"
            value={c.cellNumbersFull === true ? 1 : 0}
            options={abbreviation}
            onChange={(v) => p.onPatch({ cellNumbersFull: v === 1 })}
          />
        </>
      ) : null}
      {cells === "delta" ? (
        <>
          <Check
            label="Color by sign"
            checked={c.cellSignColors === true}
            onChange={(on) =>
              p.onPatch(
                on
                  ? {
                      cellSignColors: true,
                      cellPosColor: c.cellPosColor ?? "#00c853",
                      cellNegColor: c.cellNegColor ?? "#ff1744",
                    }
                  : { cellSignColors: false },
              )
            }
          />
          {c.cellSignColors === true ? (
            <>
              <Swatch
                label="Positive"
                value={c.cellPosColor ?? "#00c853"}
                mode={p.mode}
                onPick={(cellPosColor) => p.onPatch({ cellPosColor })}
              />
              <Swatch
                label="Negative"
                value={c.cellNegColor ?? "#ff1744"}
                mode={p.mode}
                onPick={(cellNegColor) => p.onPatch({ cellNegColor })}
              />
            </>
          ) : null}
        </>
      ) : null}
      <Choice
        caption="Bar layout"
        value={barsOff ? "numbers" : c.bidAskLayout}
        options={[
          { value: "mirror", label: "Mirror split" },
          { value: "stacked", label: "Stacked" },
          { value: "numbers", label: "Numbers only" },
        ]}
        onChange={(v) =>
          p.onPatch(
            v === "numbers"
              ? { barsOff: true, ...(cells === "off" ? { cellNumbers: "total" as const } : {}) }
              : { bidAskLayout: v, barsOff: undefined },
          )
        }
      />
      <Swatch label="Buyers" value={c.cVolPos} mode={p.mode} onPick={(cVolPos) => p.onPatch({ cVolPos })} />
      <Swatch label="Sellers" value={c.cVolNeg} mode={p.mode} onPick={(cVolNeg) => p.onPatch({ cVolNeg })} />
      <Check
        label="Imbalances"
        checked={c.imbalanceOn === true}
        onChange={(imbalanceOn) => p.onPatch({ imbalanceOn })}
      />
      {c.imbalanceOn === true ? (
        <>
          <NumberBox
            label="Ratio %"
            value={num(c.imbalanceRatioPct, 300)}
            min={100}
            max={1000}
            step={25}
            onEntry={(t) => p.onPatch({ imbalanceRatioPct: imbalanceRatioFromEntry(t) })}
          />
          <NumberBox
            label="Min volume"
            value={num(c.imbalanceFloor, 20)}
            min={0}
            max={100_000}
            step={5}
            onEntry={(t) => p.onPatch({ imbalanceFloor: imbalanceFloorFromEntry(t) })}
          />
          <p className="vm-sp-note">
            Tints a side when it beats the diagonal opposite by the ratio. Min volume skips tiny prints.
          </p>
        </>
      ) : null}
      <Check label="Bar footers" checked={c.footerOn === true} onChange={(footerOn) => p.onPatch({ footerOn })} />
      {c.footerOn === true ? (
        <div className="vm-sp-sub">
          <Check
            label="Bar delta"
            checked={c.footerDelta !== false}
            onChange={(footerDelta) => p.onPatch({ footerDelta })}
          />
          <Check
            label="Bar volume"
            checked={c.footerVolume !== false}
            onChange={(footerVolume) => p.onPatch({ footerVolume })}
          />
          <Check
            label="Day delta"
            checked={c.footerCumDelta !== false}
            onChange={(footerCumDelta) => p.onPatch({ footerCumDelta })}
          />
        </div>
      ) : null}
      <Check label="POC outline" checked={c.pocOutline === true} onChange={(pocOutline) => p.onPatch({ pocOutline })} />
      {c.pocOutline === true ? (
        <Swatch
          label="Outline color"
          name="POC outline color"
          value={c.pocColor ?? "#ffffff"}
          mode={p.mode}
          onPick={(pocColor) => p.onPatch({ pocColor })}
        />
      ) : null}
      <FrameSlider
        label="Split gap"
        name="Footprint split gap"
        min={0}
        max={5}
        step={0.25}
        decimals={2}
        value={num(c.splitGap, 0)}
        onValue={(splitGap) => p.onPatch({ splitGap })}
      />
      {!barsOff ? (
        <FrameSlider
          label="Vol gamma"
          name="Footprint vol gamma"
          min={0.2}
          max={1}
          step={0.05}
          decimals={2}
          value={c.gamma}
          onValue={(gamma) => p.onPatch({ gamma })}
        />
      ) : null}
      <FrameSlider
        label="Vol width"
        name="Footprint vol width"
        min={0.3}
        max={p.maxVolWidth}
        step={p.volWidthStep}
        decimals={1}
        value={c.width}
        onValue={(width) => p.onPatch({ width })}
      />
      {!barsOff ? <Check label="Flip bars" checked={c.mirror} onChange={(mirror) => p.onPatch({ mirror })} /> : null}
      <p className="vm-sp-note">Its place on the set is the Footprint entry under Layout, Order.</p>
    </div>
  );
}

/** "Order (left to right)": the parts of a column, each moved up or down the list. */
function OrderList({
  style,
  spanSet,
  onOrder,
}: {
  style: ProfileStyle;
  spanSet: boolean;
  onOrder: (order: string[]) => void;
}) {
  const rows = orderRows(style, spanSet);
  return (
    <div className="vm-sp-order" role="group" aria-label="Order (left to right)">
      <span className="vm-sp-caption">Order (left to right)</span>
      {rows.map((id, i) => (
        <div key={id} className="vm-sp-order-row" data-part={id}>
          <span>
            {i + 1}. {displayModeLabels[id]}
          </span>
          <button
            type="button"
            title="Move up"
            aria-label={`Move ${displayModeLabels[id]} up`}
            disabled={i === 0}
            onClick={() => onOrder(movedOrder(style, id, -1, spanSet))}
          >
            ▲
          </button>
          <button
            type="button"
            title="Move down"
            aria-label={`Move ${displayModeLabels[id]} down`}
            disabled={i === rows.length - 1}
            onClick={() => onOrder(movedOrder(style, id, 1, spanSet))}
          >
            ▼
          </button>
        </div>
      ))}
    </div>
  );
}
