// The Tools tab's "References" section: the automatic reference families with their
// colours, generating and clearing sets and thresholds, the prior-period levels,
// the cessation line, the held levels, and the user's own lines and zones with the
// level-set files. Every control writes a chart setting or the levels store at once.

import { useRef, useState, type ReactNode } from "react";
import type { LevelLine } from "../../analytics/levelLines";
import type { Scope } from "../../chart/chartViewPrefs";
import {
  priorDaySetFor,
  priorKindShort,
  priorLevelId,
  priorLevelKinds,
  priorPeriodLabels,
  priorPeriods,
} from "../../chart/priorLevels";
import type { ProfileSet } from "../../chart/profileSets";
import type { DisplayOptions, LineStyle } from "../../chart/style";
import { formatPrice } from "../../market/format";
import { Icon } from "../../shell/icons/Icon";
import { Switch } from "../../shell/ui/Switch";
import { ColorPicker } from "../canvas/ColorPicker";
import { FrameSlider } from "../canvas/FrameSlider";
import { SegmentedControl } from "../canvas/SmallControls";
import { isSetChosen, toggleFromSet } from "../compositeSettings";
import { levelNoteMaxChars, type ManualZone } from "../prefs/levelSets";
import type { ChartViewPrefs } from "../prefs/viewPrefs";
import { removeLine, removeZone, updateLine } from "../references/levelList";
import type { LevelsApi } from "../useLevelsStore";
import type { RailContext } from "./railTabs";
import { Caption, CheckRow, ChoiceList, Note, Separator } from "./RailControls";
import {
  clearHeldText,
  clearingFamilies,
  lvnThresholdOf,
  priorWidthOf,
  referencesFold,
  scopeChoices,
  sourceChecked,
  withColor,
  withListed,
  withSource,
  type ClearingFamily,
  type RefFamilyId,
  type SwitchKey,
} from "./referencesRules";
import { RailSection } from "./RailSection";
import "./references.css";

/** What the section needs of the levels store. */
export type PanelLevels = Pick<
  LevelsApi,
  | "heldLevels"
  | "manualLines"
  | "manualZones"
  | "setHeldLevels"
  | "setManualLines"
  | "setManualZones"
  | "exportLevelSet"
  | "importLevelSetFile"
>;

/** The chart's levels as the rail's sections get them. */
export interface RailLevels {
  readonly store: PanelLevels;
  /** The folded family ids: window state, starting empty. */
  readonly collapsedRefs: ReadonlySet<string>;
  readonly toggleRefPanel: (id: RefFamilyId) => void;
}

type SetPrefs = RailContext["setPrefs"];

interface Ctx {
  readonly prefs: ChartViewPrefs;
  readonly setPrefs: SetPrefs;
  /** Writes one setting named by a key held in a variable. */
  readonly put: <K extends keyof ChartViewPrefs>(key: K, value: ChartViewPrefs[K]) => void;
  readonly sets: readonly ProfileSet[];
}

function Dot({ color }: { color: string }) {
  return <span className="vm-ref-dot" style={{ background: color }} aria-hidden="true" />;
}

/** One check per profile set in list order, with its colour and name. */
function SetList({
  name,
  sets,
  checked,
  onCheck,
}: {
  name: string;
  sets: readonly ProfileSet[];
  checked: (id: string) => boolean;
  onCheck: (id: string, on: boolean) => void;
}) {
  if (sets.length === 0) return <Note>No profile sets defined yet.</Note>;
  return (
    <div className="vm-ref-sets" role="group" aria-label={name}>
      {sets.map((s) => (
        <label key={s.id} className="vm-rail-check">
          <input type="checkbox" checked={checked(s.id)} onChange={(e) => onCheck(s.id, e.target.checked)} />
          <Dot color={s.color} />
          <span>{s.name}</span>
        </label>
      ))}
    </div>
  );
}

function ColorRow({
  label,
  name,
  value,
  onPick,
}: {
  label: string;
  name: string;
  value: string;
  onPick: (c: string) => void;
}) {
  return (
    <div className="vm-rail-row">
      <span className="vm-rail-grow vm-rail-label">{label}</span>
      <ColorPicker value={value} label={name} onPick={onPick} />
    </div>
  );
}

/** A line or text colour row on one key of `refLineColors` or `refTextColors`. */
function RefColorRow({
  c,
  map,
  kind,
  label,
  family,
}: {
  c: Ctx;
  map: "refLineColors" | "refTextColors";
  kind: string;
  label: string;
  family: string;
}) {
  const colors = c.prefs[map];
  return (
    <ColorRow
      label={label}
      name={`${family} ${label.toLowerCase()}`}
      value={colors[kind] ?? "#9aa0a6"}
      onPick={(color) => c.put(map, withColor(colors, kind, color))}
    />
  );
}

/** A colour with an automatic choice: a check that writes the automatic value, else a colour box. */
function AutoColorRow({
  c,
  map,
  kind,
  auto,
  label,
  caption,
  manual,
  name,
}: {
  c: Ctx;
  map: "refLineColors" | "refTextColors";
  kind: string;
  auto: string;
  label: string;
  caption: string;
  /** The colour written when the check is taken off. */
  manual: string;
  name: string;
}) {
  const colors = c.prefs[map];
  const value = colors[kind] ?? auto;
  const isAuto = value === auto;
  const write = (color: string) => c.put(map, withColor(colors, kind, color));
  return (
    <>
      <div className="vm-rail-row">
        <span className="vm-rail-grow vm-rail-label">{label}</span>
      </div>
      <CheckRow label={caption} checked={isAuto} onChange={(on) => write(on ? auto : manual)} />
      {!isAuto ? <ColorRow label="" name={name} value={value} onPick={write} /> : null}
    </>
  );
}

/** A family's "Generate for sets" (checked while listed) and "Clears when" with its clearing sets. */
function GenAndClear({ c, f, title, genNote }: { c: Ctx; f: ClearingFamily; title: string; genNote?: ReactNode }) {
  const { prefs, sets } = c;
  const gen = prefs[f.gen];
  const scope = prefs[f.scope];
  const repair = prefs[f.repair];
  return (
    <>
      <Caption>Generate for sets</Caption>
      <SetList
        name={`${title} generate for sets`}
        sets={sets}
        checked={(id) => gen.includes(id)}
        onCheck={(id, on) => c.put(f.gen, withListed(gen, id, on))}
      />
      {genNote}
      <ClearsWhen c={c} f={f} title={title} scope={scope} repair={repair} />
    </>
  );
}

function ClearsWhen({
  c,
  f,
  title,
  scope,
  repair,
}: {
  c: Ctx;
  f: ClearingFamily;
  title: string;
  scope: Scope;
  repair: readonly string[];
}) {
  return (
    <>
      <ChoiceList
        label={f.scopeName}
        caption="Clears when"
        value={scope}
        options={scopeChoices}
        onChange={(v) => c.put(f.scope, v)}
      />
      {scope === "specific" ? (
        <>
          <SetList
            name={`${title} clearing sets`}
            sets={c.sets}
            checked={(id) => repair.includes(id)}
            onCheck={(id, on) => c.put(f.repair, withListed(repair, id, on))}
          />
          <Note>{f.repairNote}</Note>
        </>
      ) : null}
    </>
  );
}

/** A family's switch row with its fold button, and its settings while on and not folded. */
function Family({
  c,
  id,
  title,
  on,
  folded,
  toggleFold,
  children,
}: {
  c: Ctx;
  id: RefFamilyId;
  title: string;
  on: SwitchKey;
  folded: ReadonlySet<string>;
  toggleFold: (id: RefFamilyId) => void;
  children: ReactNode;
}) {
  const isOn = c.prefs[on];
  const open = isOn && !folded.has(id);
  return (
    <div className="vm-ref-family" data-ref-family={id}>
      <div className="vm-rail-row">
        <div className="vm-rail-grow">
          <Switch checked={isOn} onChange={(v) => c.put(on, v)} label={title} />
        </div>
        {isOn ? (
          <button
            type="button"
            className="vm-rail-x"
            title="Settings"
            aria-label="Settings"
            aria-expanded={open}
            onClick={() => toggleFold(id)}
          >
            {open ? "▾" : "▸"}
          </button>
        ) : null}
      </div>
      {open ? <div className="vm-ref-body">{children}</div> : null}
    </div>
  );
}

/** A number box that keeps what is typed until it leaves, writing each entry as the rule reads it. */
function NumberBox({
  label,
  name,
  value,
  min,
  max,
  step,
  read,
  onValue,
}: {
  label: string;
  name: string;
  value: number;
  min: number;
  max?: number;
  step: number;
  read: (text: string) => number;
  onValue: (n: number) => void;
}) {
  const [draft, setDraft] = useState<string | null>(null);
  return (
    <label className="vm-rail-row">
      <span className="vm-rail-grow vm-rail-label">{label}</span>
      <input
        className="vm-rail-input vm-ref-number"
        type="number"
        aria-label={name}
        min={min}
        max={max}
        step={step}
        value={draft ?? String(value)}
        onChange={(e) => {
          setDraft(e.target.value);
          onValue(read(e.target.value));
        }}
        onBlur={() => setDraft(null)}
      />
    </label>
  );
}

function NakedVpoc({ c }: { c: Ctx }) {
  const { prefs, setPrefs, sets } = c;
  const lineColors = prefs.refLineColors;
  const setColored = (lineColors.virgin ?? "set") === "set";
  const allIds = sets.map((s) => s.id);
  return (
    <>
      <Caption>Line color</Caption>
      <CheckRow
        label="Use set color"
        checked={setColored}
        onChange={(on) => setPrefs({ refLineColors: withColor(lineColors, "virgin", on ? "set" : "#ff8c42") })}
      />
      {!setColored ? (
        <ColorRow
          label=""
          name="Naked VPOC line color"
          value={lineColors.virgin ?? "#ff8c42"}
          onPick={(color) => setPrefs({ refLineColors: withColor(lineColors, "virgin", color) })}
        />
      ) : null}
      <FrameSlider
        label="Line width"
        name="Naked VPOC line width"
        min={0.5}
        max={5}
        step={0.5}
        decimals={1}
        value={prefs.virginLineWidth}
        onValue={(virginLineWidth) => setPrefs({ virginLineWidth })}
      />
      <Caption>Line style</Caption>
      <SegmentedControl
        label="Naked VPOC line style"
        value={prefs.virginLineStyle}
        options={[
          { value: "solid", label: "Solid" },
          { value: "dashed", label: "Dashed" },
          { value: "dotted", label: "Dotted" },
        ]}
        onChange={(virginLineStyle: LineStyle) => setPrefs({ virginLineStyle })}
      />
      <AutoColorRow
        c={c}
        map="refTextColors"
        kind="virgin"
        auto="set"
        label="Text color"
        caption="Use set color"
        manual="#ffffff"
        name="Naked VPOC text color"
      />
      <Caption>Generate for sets</Caption>
      <SetList
        name="Naked VPOC generate for sets"
        sets={sets}
        // An empty list stands for every set: the first uncheck starts from all of them.
        checked={(id) => isSetChosen(prefs.virginGenSets, id)}
        onCheck={(id) => setPrefs({ virginGenSets: toggleFromSet(prefs.virginGenSets, allIds, id) })}
      />
      <Note>Uncheck a set (like the current session) so it does not leave a naked VPOC until its session ends.</Note>
      <ClearsWhen
        c={c}
        f={clearingFamilies.virgin}
        title="Naked VPOC"
        scope={prefs.virginScope}
        repair={prefs.virginRepairSets}
      />
    </>
  );
}

function WeakSources({ c }: { c: Ctx }) {
  const { prefs, setPrefs, sets } = c;
  const gen = sets.filter((s) => prefs.weakGenSets.includes(s.id));
  const allIds = sets.map((s) => s.id);
  const sources = prefs.weakSourceSets;
  return (
    <>
      <Caption>Reference sources</Caption>
      {gen.length === 0 ? (
        <Note>Pick a set under Generate for sets first.</Note>
      ) : (
        gen.map((g) => (
          <div key={g.id} className="vm-ref-sources" role="group" aria-label={`${g.name} reads`}>
            <div className="vm-rail-row vm-ref-heading">
              <Dot color={g.color} />
              <span>{g.name} reads</span>
            </div>
            {sets.map((s) => (
              <label key={s.id} className="vm-rail-check">
                <input
                  type="checkbox"
                  checked={sourceChecked(sources, g.id, s.id)}
                  onChange={(e) =>
                    setPrefs({ weakSourceSets: withSource(sources, g.id, s.id, e.target.checked, allIds) })
                  }
                />
                <Dot color={s.color} />
                <span>{s.id === g.id ? `${s.name} (own prior day)` : s.name}</span>
              </label>
            ))}
          </div>
        ))
      )}
      <Note>
        Which sets&apos; levels this set reads as references: its own prior day (high, low, close, gap) and other sets
        that finished earlier the same trading day, plus their carried weak and poor levels. Default: everything.
      </Note>
    </>
  );
}

function HighLowColors({
  c,
  high,
  low,
  text,
  family,
}: {
  c: Ctx;
  high: string;
  low: string;
  text: string;
  family: string;
}) {
  return (
    <>
      <RefColorRow c={c} map="refLineColors" kind={high} label="Line color (High)" family={family} />
      <RefColorRow c={c} map="refLineColors" kind={low} label="Line color (Low)" family={family} />
      <AutoColorRow
        c={c}
        map="refTextColors"
        kind={text}
        auto="auto"
        label="Text color"
        caption="Auto (high/low)"
        manual="#ffffff"
        name={`${family} text color`}
      />
    </>
  );
}

function LineAndText({ c, kind, family }: { c: Ctx; kind: string; family: string }) {
  return (
    <>
      <RefColorRow c={c} map="refLineColors" kind={kind} label="Line color" family={family} />
      <RefColorRow c={c} map="refTextColors" kind={kind} label="Text color" family={family} />
    </>
  );
}

const lvnNote =
  "Price rows trading fewer contracts than these thresholds mark a vacuum. Runs touching the session high or low use the stricter edge bar. Defaults 200 / 100 fit ES as of mid 2026; retune when the regime changes. This needs tick-by-tick (Time and Sales) data for the true volume at each price. On bar feeds like IB Gateway, per-row volume is only estimated, so nodes are sparse or absent until a tick feed is connected.";

const priorNote =
  "The prior day's, week's, and month's high, low, value area, and POCs as standing lines across the chart. Prior week draws dashed, prior month dotted (it needs a month or more loaded). Naked VPOC already draws the untested prior VPOC, so VPOC here starts off.";

const priorColorKeys = [
  ["High", "priorHigh"],
  ["Low", "priorLow"],
  ["VAH", "priorVah"],
  ["VAL", "priorVal"],
  ["POC", "priorPoc"],
  ["VPOC", "priorVpoc"],
] as const;

function PriorLevels({ c }: { c: Ctx }) {
  const { prefs, setPrefs, sets } = c;
  const daySet = priorDaySetFor(sets, prefs.priorDaySetId);
  const daySets = sets.filter((s) => s.enabled && s.span === undefined);
  const chosen = prefs.priorLevelSet;
  const otherSet = prefs.priorSetId;
  return (
    <>
      <Note>{priorNote}</Note>
      {daySet !== null ? (
        <ChoiceList
          label="Prior day from"
          caption="Prior day from"
          value={daySet.id}
          options={daySets.map((s) => ({ value: s.id, label: s.name }))}
          onChange={(priorDaySetId) => setPrefs({ priorDaySetId })}
        />
      ) : null}
      <table className="vm-ref-grid">
        <thead>
          <tr>
            <th />
            {priorLevelKinds.map((k) => (
              <th key={k} scope="col">
                {priorKindShort[k]}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {priorPeriods.map((period) => (
            <tr key={period}>
              <th scope="row">{priorPeriodLabels[period]}</th>
              {priorLevelKinds.map((k) => {
                const id = priorLevelId(period, k);
                return (
                  <td key={k}>
                    <input
                      type="checkbox"
                      aria-label={`${priorPeriodLabels[period]} ${priorKindShort[k]}`}
                      checked={chosen.includes(id)}
                      onChange={(e) => setPrefs({ priorLevelSet: withListed(chosen, id, e.target.checked) })}
                    />
                  </td>
                );
              })}
            </tr>
          ))}
          <tr>
            <th scope="row">
              <select
                className="vm-rail-select"
                aria-label="Prior day of another set"
                value={otherSet ?? ""}
                onChange={(e) => setPrefs({ priorSetId: e.target.value === "" ? null : e.target.value })}
              >
                <option value="">Set: off</option>
                {sets.map((s) => (
                  <option key={s.id} value={s.id}>
                    {s.name}
                  </option>
                ))}
              </select>
            </th>
            {priorLevelKinds.map((k) => (
              <td key={k}>
                <input
                  type="checkbox"
                  aria-label={`Set prior day ${priorKindShort[k]}`}
                  disabled={otherSet === null}
                  checked={prefs.priorSetKinds.includes(k)}
                  onChange={(e) => setPrefs({ priorSetKinds: withListed(prefs.priorSetKinds, k, e.target.checked) })}
                />
              </td>
            ))}
          </tr>
        </tbody>
      </table>
      <Note>
        The last row reads another set&apos;s own prior session, for example the prior overnight, in that set&apos;s
        color. Prior day only; the set has to show more than today.
      </Note>
      <ChoiceList
        label="Prior level behavior when crossed"
        caption="When crossed"
        value={prefs.priorCrossed}
        options={[
          { value: "keep", label: "Keep the line" },
          { value: "dim", label: "Dim once traded through" },
          { value: "remove", label: "Remove once traded through" },
        ]}
        onChange={(priorCrossed) => setPrefs({ priorCrossed })}
      />
      <NumberBox
        label="Line width"
        name="Prior level line width"
        value={prefs.priorLineWidth}
        min={0.5}
        max={6}
        step={0.5}
        read={priorWidthOf}
        onValue={(priorLineWidth) => setPrefs({ priorLineWidth })}
      />
      <Caption>Colors (day and week share)</Caption>
      {priorColorKeys.map(([label, kind]) => (
        <RefColorRow key={kind} c={c} map="refLineColors" kind={kind} label={label} family="Prior level" />
      ))}
    </>
  );
}

function HeldLevels({ c, store }: { c: Ctx; store: PanelLevels }) {
  const { prefs, setPrefs } = c;
  const n = store.heldLevels.length;
  return (
    <div className="vm-ref-family" data-ref-family="held">
      <Switch checked={prefs.holdLevels} onChange={(holdLevels) => setPrefs({ holdLevels })} label="Hold levels" />
      <Note>
        Keep generated Naked VPOC / weak / poor / single-print levels on the chart as standing lines after their profile
        unloads, until price trades through them. Accumulates as you load history.
      </Note>
      {prefs.holdLevels ? (
        <>
          <Switch
            checked={prefs.carryLevels}
            onChange={(carryLevels) => setPrefs({ carryLevels })}
            label="Carry across symbol change"
            ariaLabel="Carry held levels across symbol change"
          />
          {n > 0 ? (
            <button type="button" className="vm-button" onClick={() => store.setHeldLevels([])}>
              {clearHeldText(n)}
            </button>
          ) : null}
        </>
      ) : null}
    </div>
  );
}

function LineRow({
  line,
  precision,
  onPatch,
  onRemove,
}: {
  line: LevelLine;
  precision: number;
  onPatch: (patch: Partial<LevelLine>) => void;
  onRemove: () => void;
}) {
  const dashed = line.style === "dashed";
  return (
    <li className="vm-ref-manual" data-level-id={line.id}>
      <div className="vm-rail-row">
        <ColorPicker value={line.color} title="Line color" label="Line color" onPick={(color) => onPatch({ color })} />
        <input
          className="vm-rail-input vm-rail-grow"
          aria-label="Line label"
          value={line.label}
          onChange={(e) => onPatch({ label: e.target.value })}
        />
        <span className="vm-ref-price">{formatPrice(line.price, precision)}</span>
        <button
          type="button"
          className="vm-rail-x"
          title="Toggle dashed"
          aria-label="Toggle dashed"
          onClick={() => onPatch({ style: dashed ? "solid" : "dashed" })}
        >
          {dashed ? "┈" : "─"}
        </button>
        <button type="button" className="vm-rail-x" title="Remove" aria-label="Remove" onClick={onRemove}>
          ×
        </button>
      </div>
      <input
        className="vm-rail-input vm-ref-note"
        aria-label="Line note"
        maxLength={levelNoteMaxChars}
        placeholder="Why this level? Shows when you hover the line."
        value={line.note ?? ""}
        onChange={(e) => onPatch({ note: e.target.value.slice(0, levelNoteMaxChars) })}
      />
    </li>
  );
}

function ZoneRow({
  zone,
  precision,
  onColor,
  onRemove,
}: {
  zone: ManualZone;
  precision: number;
  onColor: (color: string) => void;
  onRemove: () => void;
}) {
  return (
    <li className="vm-ref-manual" data-zone-id={zone.id}>
      <div className="vm-rail-row">
        <ColorPicker value={zone.color} title="Zone color" label="Zone color" onPick={onColor} />
        <span className="vm-rail-grow">{zone.label}</span>
        <span className="vm-ref-price">
          {formatPrice(zone.bottom, precision)}–{formatPrice(zone.top, precision)}
        </span>
        <button type="button" className="vm-rail-x" title="Remove" aria-label="Remove" onClick={onRemove}>
          ×
        </button>
      </div>
    </li>
  );
}

function ManualLevels({ store, precision }: { store: PanelLevels; precision: number }) {
  const file = useRef<HTMLInputElement>(null);
  const lines = store.manualLines;
  const zones = store.manualZones;
  const any = lines.length > 0 || zones.length > 0;
  return (
    <div className="vm-ref-family" data-ref-family="manual">
      <div className="vm-rail-row">
        {any ? (
          <button type="button" className="vm-button" onClick={() => store.exportLevelSet()}>
            <Icon name="upload" size={14} />
            Export levels…
          </button>
        ) : null}
        <button type="button" className="vm-button" onClick={() => file.current?.click()}>
          <Icon name="download" size={14} />
          Import levels…
        </button>
        <input
          ref={file}
          type="file"
          accept=".json,application/json"
          hidden
          data-level-set-file=""
          onChange={(e) => {
            const f = e.target.files?.[0];
            // The same file chosen again is read again.
            e.target.value = "";
            if (f !== undefined) void store.importLevelSetFile(f);
          }}
        />
      </div>
      {lines.length > 0 ? (
        <ul className="vm-rail-list" aria-label="Manual lines">
          {lines.map((l) => (
            <LineRow
              key={l.id}
              line={l}
              precision={precision}
              onPatch={(patch) => store.setManualLines((ls) => updateLine(ls, l.id, patch))}
              onRemove={() => store.setManualLines((ls) => removeLine(ls, l.id))}
            />
          ))}
        </ul>
      ) : null}
      {zones.length > 0 ? (
        <ul className="vm-rail-list" aria-label="Manual zones">
          {zones.map((z) => (
            <ZoneRow
              key={z.id}
              zone={z}
              precision={precision}
              onColor={(color) => store.setManualZones((zs) => zs.map((x) => (x.id === z.id ? { ...x, color } : x)))}
              onRemove={() => store.setManualZones((zs) => removeZone(zs, z.id))}
            />
          ))}
        </ul>
      ) : null}
    </div>
  );
}

export function ReferencesPanel(ctx: RailContext) {
  const { prefs, setPrefs, levels, precision } = ctx;
  const put: Ctx["put"] = (key, value) => setPrefs({ [key]: value } as Partial<ChartViewPrefs>);
  const c: Ctx = { prefs, setPrefs, put, sets: prefs.profileSets };
  const d = prefs.display;
  const setDisplay = (patch: Partial<DisplayOptions>) => setPrefs({ display: { ...d, ...patch } });
  const fam = { c, folded: levels.collapsedRefs, toggleFold: levels.toggleRefPanel };
  return (
    <RailSection title="References" fold={referencesFold} prefs={prefs} setPrefs={setPrefs}>
      <FrameSlider
        label="Label size"
        name="Reference label size"
        min={8}
        max={48}
        step={1}
        value={typeof d.refTextSize === "number" ? d.refTextSize : 12}
        onValue={(refTextSize) => setDisplay({ refTextSize })}
      />
      <Switch
        checked={d.refTextFixed === true}
        onChange={(refTextFixed) => setDisplay({ refTextFixed })}
        label="Fixed size (ignore zoom)"
        ariaLabel="Fixed reference label size"
      />
      <Separator />

      <Family {...fam} id="virgin" title="Naked VPOC" on="autoRefsOn">
        <NakedVpoc c={c} />
      </Family>

      <Family {...fam} id="weak" title="Weak References" on="weakRefsOn">
        <HighLowColors c={c} high="weakHigh" low="weakLow" text="weak" family="Weak reference" />
        <GenAndClear c={c} f={clearingFamilies.weak} title="Weak references" />
        <WeakSources c={c} />
      </Family>

      <Family {...fam} id="poor" title="Poor References" on="poorRefsOn">
        <HighLowColors c={c} high="poorHigh" low="poorLow" text="poor" family="Poor reference" />
        <GenAndClear c={c} f={clearingFamilies.poor} title="Poor references" />
      </Family>

      <Family {...fam} id="sessionhilo" title="Session High/Low" on="sessionHiLoOn">
        <LineAndText c={c} kind="sessionhilo" family="Session High/Low" />
        <GenAndClear c={c} f={clearingFamilies.sessionhilo} title="Session High/Low" />
      </Family>

      <Family {...fam} id="single" title="Single Prints" on="singlePrintsOn">
        <LineAndText c={c} kind="singleprint" family="Single prints" />
        <GenAndClear c={c} f={clearingFamilies.single} title="Single prints" />
      </Family>

      <Family {...fam} id="lvn" title="Low Volume Nodes" on="lvnOn">
        <LineAndText c={c} kind="lvn" family="Low volume node" />
        <NumberBox
          label="Interior, under"
          name="Interior LVN threshold (contracts)"
          value={prefs.lvnInteriorMax}
          min={1}
          step={1}
          read={lvnThresholdOf}
          onValue={(lvnInteriorMax) => setPrefs({ lvnInteriorMax })}
        />
        <NumberBox
          label="Edge, under"
          name="Edge LVN threshold (contracts)"
          value={prefs.lvnEdgeMax}
          min={1}
          step={1}
          read={lvnThresholdOf}
          onValue={(lvnEdgeMax) => setPrefs({ lvnEdgeMax })}
        />
        <Note>{lvnNote}</Note>
        <GenAndClear c={c} f={clearingFamilies.lvn} title="Low volume nodes" />
      </Family>

      <Family {...fam} id="gaps" title="Gaps" on="gapsOn">
        <RefColorRow c={c} map="refLineColors" kind="gap" label="Line color" family="Gap" />
        <AutoColorRow
          c={c}
          map="refTextColors"
          kind="gap"
          auto="auto"
          label="Text color"
          caption="Auto (direction)"
          manual="#ffffff"
          name="Gap text color"
        />
        <Caption>Type</Caption>
        <SegmentedControl
          label="Gap type"
          value={prefs.gapMode}
          options={[
            { value: "rth", label: "RTH gaps" },
            { value: "true", label: "True gaps" },
          ]}
          onChange={(gapMode) => setPrefs({ gapMode })}
        />
        {prefs.gapMode === "true" ? (
          <Note>True gaps compare the open to the prior session&apos;s close instead of its range.</Note>
        ) : null}
        <Caption>Generate for sets</Caption>
        <SetList
          name="Gaps generate for sets"
          sets={c.sets}
          checked={(id) => prefs.gapGenSets.includes(id)}
          onCheck={(id, on) => setPrefs({ gapGenSets: withListed(prefs.gapGenSets, id, on) })}
        />
        <CheckRow
          label="Include ray (white line at the fill level)"
          checked={prefs.gapIncludeRay}
          onChange={(gapIncludeRay) => setPrefs({ gapIncludeRay })}
        />
      </Family>

      <Family {...fam} id="prior" title="Prior levels" on="priorLevelsOn">
        <PriorLevels c={c} />
      </Family>

      <Family {...fam} id="cessation" title="Cessation" on="cessationOn">
        <LineAndText c={c} kind="cessation" family="Cessation" />
      </Family>
      <Separator />

      <HeldLevels c={c} store={levels.store} />
      <Separator />

      <ManualLevels store={levels.store} precision={precision} />
    </RailSection>
  );
}
