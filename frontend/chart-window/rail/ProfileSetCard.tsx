// One profile set's card in the Profile sets section: switch, name, colour, moves,
// window, period, tick and span, the date groups it is drawn on, and its style.

import type { ReactNode } from "react";
import {
  dateGroups,
  displaySummary,
  maxProfileSets,
  showsDateGroup,
  spanLabels,
  spanOf,
  type DateGroupId,
  type DisplayGroups,
  type ProfileSet,
  type SpanKind,
} from "../../chart/profileSets";
import type { ProfileStyle } from "../../chart/style";
import { styleSummary } from "../../chart/stylePanel";
import type { ColorMode } from "../../chart/themes";
import { Icon } from "../../shell/icons/Icon";
import { Switch } from "../../shell/ui/Switch";
import { Tooltip } from "../../shell/ui/Tooltip";
import { ColorPicker } from "../canvas/ColorPicker";
import { StylePanel } from "../canvas/StylePanel";
import type { ChartDisplayZone } from "../useDisplayZone";
import { Caption, CheckRow, ChoiceList, TimeField } from "./RailControls";
import { periodChoices, tickChoices } from "./railRules";
import type { StyleDefaults } from "./styleDefaults";

export interface ProfileSetCardProps {
  set: ProfileSet;
  index: number;
  count: number;
  zone: ChartDisplayZone;
  mode: ColorMode;
  metric: "tpo" | "volume";
  tick: { data: boolean; sided: boolean };
  defaults: StyleDefaults;
  displayOpen: boolean;
  styleOpen: boolean;
  onDisplayOpen: (open: boolean) => void;
  onStyleOpen: (open: boolean) => void;
  onPatch: (patch: Partial<Omit<ProfileSet, "id" | "span">>) => void;
  onStyle: (patch: Partial<ProfileStyle>) => void;
  onSpan: (span: SpanKind) => void;
  onMove: (delta: -1 | 1) => void;
  onDuplicate: () => void;
  onRemove: () => void;
}

const spanChoices = (["day", "week", "month", "year"] as const).map((k) => ({ value: k, label: spanLabels[k] }));

function IconAction({
  tip,
  glyph,
  disabled,
  onClick,
}: {
  tip: string;
  glyph: ReactNode;
  disabled: boolean;
  onClick: () => void;
}) {
  return (
    <Tooltip text={tip}>
      <button type="button" className="vm-rail-x" aria-label={tip} disabled={disabled} onClick={onClick}>
        {glyph}
      </button>
    </Tooltip>
  );
}

export function ProfileSetCard(p: ProfileSetCardProps) {
  const s = p.set;
  const span = spanOf(s);
  const spanSet = span !== "day";
  const allShown = dateGroups.every((g) => showsDateGroup(s.display, g.id));
  const setGroup = (id: DateGroupId, on: boolean) => p.onPatch({ display: { ...s.display, [id]: on } });
  const setAll = (on: boolean) =>
    p.onPatch({ display: Object.fromEntries(dateGroups.map((g) => [g.id, on])) as DisplayGroups });
  return (
    <div className="vm-set-card" role="group" aria-label={`Profile set ${s.name}`} data-set-id={s.id}>
      <div className="vm-rail-row">
        <Switch checked={s.enabled} onChange={(enabled) => p.onPatch({ enabled })} ariaLabel="Enable set" />
        <input
          className="vm-rail-input vm-rail-grow"
          aria-label="Set name"
          value={s.name}
          onChange={(e) => p.onPatch({ name: e.target.value })}
        />
        <Tooltip text="Label color">
          <ColorPicker value={s.color} label="Label color" onPick={(color) => p.onPatch({ color })} />
        </Tooltip>
      </div>
      <div className="vm-rail-row vm-set-actions">
        <IconAction tip="Move up (left on chart)" glyph="▲" disabled={p.index === 0} onClick={() => p.onMove(-1)} />
        <IconAction
          tip="Move down (right on chart)"
          glyph="▼"
          disabled={p.index === p.count - 1}
          onClick={() => p.onMove(1)}
        />
        <IconAction
          tip="Duplicate set"
          glyph={<Icon name="copy" size={12} />}
          disabled={p.count >= maxProfileSets}
          onClick={p.onDuplicate}
        />
        <IconAction tip="Remove set" glyph="×" disabled={p.count <= 1} onClick={p.onRemove} />
      </div>
      <Caption>Window ({p.zone.abbreviation})</Caption>
      <div className="vm-rail-row">
        <TimeField
          label={`${s.name} window start`}
          minute={s.sessionStart}
          zone={p.zone}
          onMinute={(sessionStart) => p.onPatch({ sessionStart })}
        />
        <span>to</span>
        <TimeField
          label={`${s.name} window end`}
          minute={s.sessionEnd}
          zone={p.zone}
          onMinute={(sessionEnd) => p.onPatch({ sessionEnd })}
        />
      </div>
      <div className="vm-rail-row">
        <ChoiceList
          label="Period"
          caption="Period"
          value={s.periodMinutes}
          options={periodChoices}
          onChange={(periodMinutes) => p.onPatch({ periodMinutes })}
        />
        <ChoiceList
          label="Tick"
          caption="Tick"
          value={s.ticksPerLevel}
          options={tickChoices}
          onChange={(ticksPerLevel) => p.onPatch({ ticksPerLevel })}
        />
      </div>
      <ChoiceList label="Profile per" caption="Profile per" value={span} options={spanChoices} onChange={p.onSpan} />
      {spanSet ? <p className="vm-rail-note">volume profile, one column per {spanLabels[span].toLowerCase()}</p> : null}

      <button
        type="button"
        className="vm-set-bar"
        aria-expanded={p.displayOpen}
        onClick={() => p.onDisplayOpen(!p.displayOpen)}
      >
        <span>Display: {displaySummary(s.display)}</span>
        <span aria-hidden="true">{p.displayOpen ? "▴" : "▾"}</span>
      </button>
      {p.displayOpen ? (
        <div className="vm-set-groups">
          {dateGroups.map((g) => (
            <CheckRow
              key={g.id}
              label={g.label}
              checked={showsDateGroup(s.display, g.id)}
              onChange={(on) => setGroup(g.id, on)}
            />
          ))}
          <CheckRow label="Select all" checked={allShown} onChange={setAll} />
        </div>
      ) : null}

      <button
        type="button"
        className="vm-set-bar"
        aria-expanded={p.styleOpen}
        onClick={() => p.onStyleOpen(!p.styleOpen)}
      >
        <span>Style: {styleSummary(s.style, spanSet)}</span>
        <span aria-hidden="true">{p.styleOpen ? "▴" : "▾"}</span>
      </button>
      {p.styleOpen ? (
        <StylePanel
          style={s.style}
          onChange={p.onStyle}
          mode={p.mode}
          setColor={s.color}
          showExpandRecency
          spanSet={spanSet}
          metricFallback={p.metric}
          tickSided={p.tick.sided}
          tickData={p.tick.data}
          letterDefaults={p.defaults.letters}
          pocDefaults={p.defaults.poc}
        />
      ) : null}
    </div>
  );
}
