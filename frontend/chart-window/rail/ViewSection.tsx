// The Chart tab's "View" section: multi or composite, the set legend, the date
// labels, the load range and the after-close hour.

import type { LoadRange, LoadRangeMode } from "../../analytics/sessionWindows";
import { HelpTip } from "../../shell/ui/HelpTip";
import { helpCards } from "../../shell/ui/help-cards";
import { Switch } from "../../shell/ui/Switch";
import { SegmentedControl } from "../canvas/SmallControls";
import type { SteadyRailContext } from "./railTabs";
import { Caption, CheckRow, ChoiceList, DateField, Note } from "./RailControls";
import { railFolds, todayUtcKey } from "./railRules";
import { RailSection } from "./RailSection";

const loadRanges: readonly { value: LoadRangeMode; label: string }[] = [
  { value: "all", label: "All loaded days" },
  { value: "week", label: "This week" },
  { value: "month", label: "This month" },
  { value: "2months", label: "Last two months" },
  { value: "custom", label: "Custom dates" },
];

export function ViewSection({ prefs, setPrefs, view }: SteadyRailContext) {
  const multi = prefs.view === "multi";
  const range = prefs.loadRange;
  const setRange = (next: LoadRange) => setPrefs({ loadRange: next });
  return (
    <RailSection title="View" fold={railFolds.view} prefs={prefs} setPrefs={setPrefs}>
      <HelpTip card={helpCards.viewSwitch}>
        <SegmentedControl
          label="View"
          value={prefs.view}
          options={[
            { value: "multi", label: "Multi" },
            { value: "composite", label: "Composite" },
          ]}
          onChange={(v) => setPrefs({ view: v })}
        />
      </HelpTip>
      <Note>
        {multi
          ? "Settings below apply to the multi-day chart (per set)."
          : "Settings below apply to the composite chart."}
      </Note>
      {multi ? (
        <>
          <Switch checked={prefs.showSetLegend} onChange={(on) => setPrefs({ showSetLegend: on })} label="Set legend" />
          <Caption>Date labels</Caption>
          <SegmentedControl
            label="Date labels"
            value={prefs.display.dateAxis ?? "top"}
            options={[
              { value: "top", label: "Top" },
              { value: "bottom", label: "Bottom" },
              { value: "both", label: "Both" },
            ]}
            onChange={(dateAxis) => setPrefs({ display: { ...prefs.display, dateAxis } })}
          />
          <ChoiceList
            label="Load range"
            caption="Load range"
            value={range.mode}
            options={loadRanges}
            onChange={(mode) => setRange({ ...range, mode })}
          />
          {range.mode === "custom" ? (
            <>
              <DateField
                label="From"
                caption="From"
                value={range.start ?? ""}
                min={view?.keyBounds.min}
                max={view?.keyBounds.max}
                onChange={(start) => setRange({ ...range, start })}
              />
              <CheckRow
                label="End = current (today)"
                checked={range.end === undefined}
                onChange={(on) => {
                  if (on) {
                    const { end: _end, ...rest } = range;
                    setRange(rest);
                  } else setRange({ ...range, end: todayUtcKey(Date.now()) });
                }}
              />
              {range.end !== undefined ? (
                <DateField
                  label="To"
                  caption="To"
                  value={range.end}
                  min={view?.keyBounds.min}
                  onChange={(end) => setRange({ ...range, end })}
                />
              ) : null}
            </>
          ) : null}
          <Note>Only goes back as far as the current contract and your data provider allow.</Note>
          <Switch
            checked={prefs.afterCloseOn}
            onChange={(on) => setPrefs({ afterCloseOn: on })}
            label="Friday and holiday after-close hour"
          />
          <Note>
            The hour after the 4:00 PM close on a Friday, or before an exchange holiday, has no trading day of its own.
            On: overnight profiles that start at 4:00 PM draw it as a small column of its own. Off: it is left off the
            chart. Saved history is not changed.
          </Note>
        </>
      ) : null}
    </RailSection>
  );
}
