// The Tools tab's overlay sections: IB extension zones, VWAP, the CVD strip and
// the balance map. Each control writes a chart preference (the anchored VWAP's
// switch and period are window state).

import { useMemo, useState } from "react";
import { ibRetraceLines } from "../../analytics/ibStats";
import type { ChartDerived } from "../../chart/derive/pipeline";
import { darkTheme, type ChartTheme } from "../../chart/themes";
import { Switch } from "../../shell/ui/Switch";
import { ColorPicker } from "../canvas/ColorPicker";
import { FrameSlider } from "../canvas/FrameSlider";
import { SegmentedControl, ThemeColorRow } from "../canvas/SmallControls";
import type { ChartViewPrefs } from "../prefs/viewPrefs";
import { ibConeOf, type IbConeRead } from "../reads/chartReads";
import type { VwapAnchorState } from "./railTools";
import { Caption, CheckRow, ChoiceList, Note } from "./RailControls";
import {
  anchorPeriodOf,
  balanceMapDefaults,
  ibZoneLineWidthOf,
  ibZonesStatus,
  programDays,
  shownVolumeHasSides,
  vwapSetShown,
  vwapSetsAfter,
} from "./toolsRules";

interface Ctx {
  readonly prefs: ChartViewPrefs;
  readonly setPrefs: (patch: Partial<ChartViewPrefs>) => void;
  readonly view: ChartDerived | null;
}

const themeOf = (view: ChartDerived | null): ChartTheme => view?.theme ?? darkTheme;

function ColorRow({ label, value, onPick }: { label: string; value: string; onPick: (c: string) => void }) {
  return (
    <div className="vm-rail-row">
      <span className="vm-rail-grow vm-rail-label">{label}</span>
      <ColorPicker value={value} label={label} onPick={onPick} />
    </div>
  );
}

function ZoneColor({
  label,
  value,
  themeColor,
  onValue,
}: {
  label: string;
  value: string | null;
  themeColor: string;
  onValue: (color: string | null) => void;
}) {
  return (
    <div className="vm-rail-row">
      <span className="vm-rail-grow vm-rail-label">{label}</span>
      <CheckRow label="Theme" checked={value === null} onChange={(on) => onValue(on ? null : themeColor)} />
      {value !== null ? <ColorPicker value={value} label={label} onPick={onValue} /> : null}
    </div>
  );
}

/** The days field of program mode: committed on leaving it or on Enter. */
function DaysField({
  days,
  available,
  onDays,
}: {
  days: number | null;
  available: number;
  onDays: (d: number | null) => void;
}) {
  const [draft, setDraft] = useState<string | null>(null);
  const commit = () => {
    if (draft === null) return;
    onDays(programDays(draft, available));
    setDraft(null);
  };
  return (
    <input
      className="vm-rail-input vm-tools-days"
      type="number"
      aria-label="IB extension days"
      min={8}
      max={Math.max(8, available)}
      value={draft ?? (days === null ? "" : String(days))}
      onChange={(e) => setDraft(e.target.value)}
      onBlur={commit}
      onKeyDown={(e) => {
        if (e.key === "Enter") commit();
      }}
    />
  );
}

export function IbZonesBody({ ctx, cone }: { ctx: Ctx; cone: IbConeRead | null }) {
  const { prefs, setPrefs, view } = ctx;
  const theme = themeOf(view);
  const groups = view?.groups;
  // With the zones off the chart builds no statistics; the tab reads them itself.
  const { ibConeOn, ibConeMode, ibConeDays } = prefs;
  const offRead = useMemo(
    () =>
      ibConeOn || groups === undefined
        ? null
        : ibConeOf(groups, false, {
            ibConeOn: true,
            ibConeMode,
            ibConeDays,
            ibZoneUpColor: null,
            ibZoneDownColor: null,
            ibZoneFillOpacity: 0,
            ibZoneLineWidth: 1,
          }),
    [ibConeOn, ibConeMode, ibConeDays, groups],
  );
  const read = prefs.ibConeOn ? cone : offRead;
  const hasProfiles = (groups?.length ?? 0) > 0;
  const lines = read !== null ? ibRetraceLines(read.rows) : [];
  const available = read?.available ?? 0;
  return (
    <>
      <Switch checked={prefs.ibConeOn} onChange={(ibConeOn) => setPrefs({ ibConeOn })} label="Show zones" />
      <Note>
        Where days in the loaded history typically traveled beyond their IB, as translucent zones on the latest session.
        History, not a target.
      </Note>
      {prefs.ibConeOn ? (
        <>
          <ZoneColor
            label="Up zone color"
            value={prefs.ibZoneUpColor}
            themeColor={theme.up}
            onValue={(ibZoneUpColor) => setPrefs({ ibZoneUpColor })}
          />
          <ZoneColor
            label="Down zone color"
            value={prefs.ibZoneDownColor}
            themeColor={theme.down}
            onValue={(ibZoneDownColor) => setPrefs({ ibZoneDownColor })}
          />
          <FrameSlider
            label="Fill opacity"
            name="IB zone fill opacity"
            min={0}
            max={0.5}
            step={0.01}
            decimals={2}
            value={prefs.ibZoneFillOpacity}
            onValue={(ibZoneFillOpacity) => setPrefs({ ibZoneFillOpacity })}
          />
          <label className="vm-rail-row">
            <span className="vm-rail-grow vm-rail-label">Line thickness</span>
            <input
              className="vm-rail-input vm-tools-days"
              type="number"
              aria-label="IB zone line thickness"
              min={0.5}
              max={4}
              step={0.5}
              value={prefs.ibZoneLineWidth}
              onChange={(e) => setPrefs({ ibZoneLineWidth: ibZoneLineWidthOf(parseFloat(e.target.value)) })}
            />
          </label>
        </>
      ) : null}
      <Note>{ibZonesStatus(read?.n ?? null, hasProfiles)}</Note>
      <Caption>Mode</Caption>
      <SegmentedControl
        label="IB extension mode"
        value={prefs.ibConeMode}
        options={[
          { value: "default", label: "Default" },
          { value: "program", label: "Program" },
        ]}
        onChange={(ibConeMode) => setPrefs({ ibConeMode })}
      />
      {prefs.ibConeMode === "program" ? (
        <div className="vm-rail-row">
          <span className="vm-rail-label">Days</span>
          <DaysField days={prefs.ibConeDays} available={available} onDays={(ibConeDays) => setPrefs({ ibConeDays })} />
          <span className="vm-rail-label">using {read?.n ?? available}</span>
        </div>
      ) : null}
      {read !== null ? (
        lines.length > 0 ? (
          <>
            <ul className="vm-rail-list vm-tools-lines">
              {lines.map((l) => (
                <li key={l}>{l}</li>
              ))}
            </ul>
            <Note>Computed over the loaded history. These shares drift across eras; art, not science.</Note>
          </>
        ) : (
          <Note>No completed-IB days in the loaded history yet.</Note>
        )
      ) : null}
    </>
  );
}

const bandOptions = [
  { value: 0, label: "Off" },
  { value: 1, label: "1" },
  { value: 2, label: "2" },
  { value: 3, label: "3" },
];

export function VwapBody({
  ctx,
  anchor,
  setAnchor,
}: {
  ctx: Ctx;
  anchor: VwapAnchorState;
  setAnchor: (a: VwapAnchorState) => void;
}) {
  const { prefs, setPrefs, view } = ctx;
  const theme = themeOf(view);
  const allIds = prefs.profileSets.map((s) => s.id);
  const bands = [1, 2, 3].filter((m) => m <= prefs.vwapBandCount);
  const session = view?.dayFocusProfile;
  const periods = Math.max(1, session?.periods.length ?? 0);
  const period = anchorPeriodOf(anchor.period, periods);
  return (
    <>
      <Switch checked={prefs.showVwap} onChange={(showVwap) => setPrefs({ showVwap })} label="Show VWAP" />
      {prefs.showVwap ? (
        <>
          <Caption>Show for sets</Caption>
          {prefs.profileSets.map((s) => (
            <label key={s.id} className="vm-rail-check">
              <input
                type="checkbox"
                checked={vwapSetShown(prefs.vwapSets, s.id)}
                onChange={(e) => setPrefs({ vwapSets: vwapSetsAfter(prefs.vwapSets, allIds, s.id, e.target.checked) })}
              />
              <span className="vm-tools-swatch" style={{ background: s.color }} />
              <span>{s.name}</span>
            </label>
          ))}
          <Note>
            Each set computes VWAP from its own session window: one step mark per period, the newest mark developing.
          </Note>
          <ThemeColorRow
            label="VWAP color"
            field="vwap"
            theme={theme}
            set={(field, color) => setPrefs({ styleOverrides: { ...prefs.styleOverrides, [field]: color } })}
          />
          <FrameSlider
            label="Line thickness"
            name="VWAP line thickness"
            min={1}
            max={4}
            step={0.5}
            decimals={1}
            value={prefs.vwapWidth}
            onValue={(vwapWidth) => setPrefs({ vwapWidth })}
          />
          <Caption>Bands (standard deviations)</Caption>
          <SegmentedControl
            label="VWAP bands"
            value={prefs.vwapBandCount}
            options={bandOptions}
            onChange={(vwapBandCount) => setPrefs({ vwapBandCount })}
          />
          {bands.map((m) => (
            <ColorRow
              key={m}
              label={`Band ${m} color`}
              value={prefs.vwapBandColors[m - 1] || theme.vwap}
              onPick={(c) => {
                const next = [...prefs.vwapBandColors];
                while (next.length < m) next.push("");
                next[m - 1] = c;
                setPrefs({ vwapBandColors: next });
              }}
            />
          ))}
          {bands.length > 0 ? (
            <FrameSlider
              label="Band thickness"
              name="VWAP band thickness"
              min={1}
              max={4}
              step={0.5}
              decimals={1}
              value={prefs.vwapBandWidth}
              onValue={(vwapBandWidth) => setPrefs({ vwapBandWidth })}
            />
          ) : null}
          <Note>
            Bands are volume weighted standard deviations around the running VWAP. On the multi day view they draw on
            the live session only; closed days keep just their step path.
          </Note>
        </>
      ) : null}
      <Switch checked={anchor.on} onChange={(on) => setAnchor({ on, period })} label="Anchor VWAP" />
      {anchor.on && session !== undefined ? (
        <>
          <FrameSlider
            label="Anchor period"
            name="VWAP anchor period"
            min={1}
            max={periods}
            step={1}
            value={period}
            onValue={(p) => setAnchor({ on: true, period: anchorPeriodOf(p, periods) })}
          />
          <Note>
            Anchored from period {period} / {periods} → close
          </Note>
        </>
      ) : null}
    </>
  );
}

export function CvdBody({ ctx }: { ctx: Ctx }) {
  const { prefs, setPrefs, view } = ctx;
  const sides = view !== null && shownVolumeHasSides(view.groups);
  if (!sides)
    return (
      <>
        <span className="vm-tools-dim">Show CVD strip</span>
        <Note>Tick data required. The strip draws once the chart carries buyer/seller data.</Note>
      </>
    );
  const slider = (
    label: string,
    key: "cvdLineWidth" | "cvdStripHeight" | "cvdOpacity",
    min: number,
    max: number,
    step: number,
    decimals: number,
  ) => (
    <FrameSlider
      label={label}
      name={`CVD ${label.toLowerCase()}`}
      min={min}
      max={max}
      step={step}
      decimals={decimals}
      value={prefs[key]}
      onValue={(v) => setPrefs({ [key]: v })}
    />
  );
  return (
    <>
      <Switch checked={prefs.cvdOn} onChange={(cvdOn) => setPrefs({ cvdOn })} label="Show CVD strip" />
      {prefs.cvdOn ? (
        <>
          <Note>
            One continuous line across every day with buyer/seller data: the running total of buying minus selling,
            stepped per period. The read is the slope and its divergence from price, anchored by the dashed zero line.
          </Note>
          <div className="vm-rail-row">
            <span className="vm-rail-grow vm-rail-label">Rising color</span>
            <ColorPicker
              value={prefs.cvdPosColor}
              label="CVD rising color"
              onPick={(cvdPosColor) => setPrefs({ cvdPosColor })}
            />
          </div>
          <div className="vm-rail-row">
            <span className="vm-rail-grow vm-rail-label">Falling color</span>
            <ColorPicker
              value={prefs.cvdNegColor}
              label="CVD falling color"
              onPick={(cvdNegColor) => setPrefs({ cvdNegColor })}
            />
          </div>
          {slider("Line thickness", "cvdLineWidth", 0.5, 4, 0.5, 1)}
          {slider("Strip height", "cvdStripHeight", 32, 160, 4, 0)}
          {slider("Opacity", "cvdOpacity", 0.2, 1, 0.05, 2)}
        </>
      ) : null}
    </>
  );
}

const showChoices = [
  { value: "current", label: "Current only" },
  { value: "plus1", label: "Current +1" },
  { value: "plus2", label: "Current +2" },
  { value: "plus3", label: "Current +3" },
  { value: "all", label: "All" },
] as const;

const offOr = (v: number) => (v === 0 ? "Off" : v.toFixed(1));

export function BalanceMapBody({ ctx }: { ctx: Ctx }) {
  const { prefs, setPrefs, view } = ctx;
  const muted = themeOf(view).textMuted;
  return (
    <>
      <Switch
        checked={prefs.balanceStripOn}
        onChange={(balanceStripOn) => setPrefs({ balanceStripOn })}
        label="Show the balance strip"
      />
      <Note>
        The line under the header reading the current multi-day balance: bracket range, position, edge tests, and
        unconfirmed shifts.
      </Note>
      <Switch
        checked={prefs.balanceOverlayOn}
        onChange={(balanceOverlayOn) => setPrefs({ balanceOverlayOn })}
        label="Show brackets on the chart"
      />
      <Note>
        Draws each balance area behind the profiles on the multi-day view: the accepted value shaded, the price extremes
        as thin lines, and a small tick where an edge was tested. The current balance reads stronger than closed ones.
      </Note>
      {prefs.balanceOverlayOn ? (
        <>
          <ChoiceList
            label="Balance areas to show"
            caption="Areas to show"
            value={prefs.bmShow}
            options={showChoices}
            onChange={(bmShow) => setPrefs({ bmShow })}
          />
          <Caption>The box</Caption>
          <Note>The shaded area covering the accepted value. The outline traces the same shape.</Note>
          <div className="vm-rail-row">
            <span className="vm-rail-grow vm-rail-label">Inside color</span>
            <ColorPicker
              value={prefs.bmFillColor || muted}
              label="Balance area fill color"
              onPick={(bmFillColor) => setPrefs({ bmFillColor })}
            />
          </div>
          <FrameSlider
            label="Inside opacity"
            name="Balance area fill opacity percent"
            min={0}
            max={50}
            step={1}
            value={Math.round(prefs.bmFillOpacity * 100)}
            format={(n) => `${n}%`}
            onValue={(n) => setPrefs({ bmFillOpacity: n / 100 })}
          />
          <div className="vm-rail-row">
            <span className="vm-rail-grow vm-rail-label">Outline color</span>
            <ColorPicker
              value={prefs.bmEdgeColor || muted}
              label="Balance area outline color"
              onPick={(bmEdgeColor) => setPrefs({ bmEdgeColor })}
            />
          </div>
          <FrameSlider
            label="Outline thickness"
            name="Balance area outline thickness"
            min={0}
            max={4}
            step={0.5}
            value={prefs.bmEdgeWidth}
            format={offOr}
            onValue={(bmEdgeWidth) => setPrefs({ bmEdgeWidth })}
          />
          <Caption>Range extremes</Caption>
          <Note>
            The lines outside the box at the balance area high and low, and the ticks marking where an edge was tested.
          </Note>
          <div className="vm-rail-row">
            <span className="vm-rail-grow vm-rail-label">Line color</span>
            <ColorPicker
              value={prefs.bmRangeColor || muted}
              label="Balance range extreme line color"
              onPick={(bmRangeColor) => setPrefs({ bmRangeColor })}
            />
          </div>
          <FrameSlider
            label="Line thickness"
            name="Balance range extreme line thickness"
            min={0}
            max={4}
            step={0.5}
            value={prefs.bmRangeWidth}
            format={offOr}
            onValue={(bmRangeWidth) => setPrefs({ bmRangeWidth })}
          />
          <Switch checked={prefs.bmFade} onChange={(bmFade) => setPrefs({ bmFade })} label="Fade older areas" />
          <Note>
            Off, every closed area draws at the same strength however old it is. On, each older one steps dimmer than
            the one before it, so distance reads as depth.
          </Note>
          <button type="button" className="vm-button" onClick={() => setPrefs({ ...balanceMapDefaults })}>
            Return to default
          </button>
        </>
      ) : null}
    </>
  );
}
