// The Chart tab's "Profile defaults" section: the chart-wide analysis defaults
// (value area basis and coverage, initial balance, period, tick, session window).

import { formatHhmm } from "../../chart/chartDefaults";
import { displayMinuteOf } from "../../chart/displayChoices";
import { instrumentOf } from "../../market/contracts";
import { FrameSlider } from "../canvas/FrameSlider";
import { SegmentedControl } from "../canvas/SmallControls";
import type { SteadyRailContext } from "./railTabs";
import { Caption, Note, TimeField } from "./RailControls";
import { periodChoices, periodsText, railFolds, tickChoices, tickValueLine } from "./railRules";
import { RailSection } from "./RailSection";

export function ProfileDefaultsSection({ prefs, setPrefs, zone, dataset }: SteadyRailContext) {
  const inst = instrumentOf(dataset.instrument);
  const shown = (m: number) => formatHhmm(displayMinuteOf(m, zone.offset, zone.exchangeOffset));
  return (
    <RailSection title="Profile defaults" fold={railFolds.profileDefaults} prefs={prefs} setPrefs={setPrefs}>
      <Note>Defaults for your reads: the Zare&apos;v Udiv and the watchlist.</Note>
      <Caption>Value area basis</Caption>
      <SegmentedControl
        label="Value area basis"
        value={prefs.metric}
        options={[
          { value: "tpo", label: "TPO" },
          { value: "volume", label: "Volume" },
        ]}
        onChange={(metric) => setPrefs({ metric })}
      />
      <FrameSlider
        label="Coverage"
        name="Value area coverage percent"
        min={30}
        max={95}
        step={1}
        value={prefs.vaPercent}
        format={(n) => `${n}%`}
        onValue={(vaPercent) => setPrefs({ vaPercent })}
      />
      <FrameSlider
        label="Initial balance"
        name="Initial balance periods"
        min={1}
        max={6}
        step={1}
        value={prefs.ibPeriods}
        format={periodsText}
        onValue={(ibPeriods) => setPrefs({ ibPeriods })}
      />
      <Caption>Default period</Caption>
      <SegmentedControl
        label="Default period"
        value={prefs.periodMinutes}
        options={periodChoices}
        onChange={(periodMinutes) => setPrefs({ periodMinutes })}
      />
      <Caption>Default tick increment</Caption>
      <SegmentedControl
        label="Default tick increment"
        value={prefs.ticksPerLevel}
        options={tickChoices}
        onChange={(ticksPerLevel) => setPrefs({ ticksPerLevel })}
      />
      <Note>{tickValueLine(prefs.ticksPerLevel, inst.tickSize, inst.pricePrecision)}</Note>
      <Caption>Default session window ({zone.abbreviation})</Caption>
      <div className="vm-rail-row">
        <span className="vm-rail-label vm-rail-grow">RTH start</span>
        <TimeField
          label="RTH start"
          minute={prefs.sessionStart}
          zone={zone}
          onMinute={(sessionStart) => setPrefs({ sessionStart })}
        />
      </div>
      <div className="vm-rail-row">
        <span className="vm-rail-label vm-rail-grow">RTH end</span>
        <TimeField
          label="RTH end"
          minute={prefs.sessionEnd}
          zone={zone}
          onMinute={(sessionEnd) => setPrefs({ sessionEnd })}
        />
      </div>
      <Note>
        {`RTH = ${shown(570)}–${shown(960)} ${zone.abbreviation}. Multi and composite columns use each set's own period, tick and window in Profile sets.`}
      </Note>
    </RailSection>
  );
}
