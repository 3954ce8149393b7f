// The Chart tab's "Cumulative volume" section: the two cumulative profiles of the
// multi view (keys cum and cum2) or, in the composite view, of the composite view
// (ccum and ccum2), each edited by the cumulative profile settings panel.

import type { ChartViewPrefs, CumFamily } from "../../chart/chartViewPrefs";
import { Switch } from "../../shell/ui/Switch";
import { CompositeSettings } from "../CompositeSettings";
import { SegmentedControl } from "../canvas/SmallControls";
import type { SteadyRailContext } from "./railTabs";
import { Note, Separator } from "./RailControls";
import { railFolds } from "./railRules";
import { RailSection } from "./RailSection";

type Dock = "left" | "right";

/** The settings panel's values and writers over one family's fifteen keys. */
function familyProps(
  prefs: ChartViewPrefs,
  setPrefs: SteadyRailContext["setPrefs"],
  f: CumFamily,
  bounds: { min: string; max: string },
) {
  const get = <K extends string>(suffix: K) => (prefs as unknown as Record<string, unknown>)[`${f}${suffix}`];
  const put = (suffix: string) => (value: unknown) =>
    setPrefs({ [`${f}${suffix}`]: value } as unknown as Partial<ChartViewPrefs>);
  return {
    profileSets: prefs.profileSets,
    days: get("Days") as number,
    onDays: put("Days"),
    rangeMode: get("Range") as boolean,
    onRangeMode: put("Range"),
    startDate: get("Start") as string,
    onStartDate: put("Start"),
    endDate: get("End") as string,
    onEndDate: put("End"),
    dateMin: bounds.min,
    dateMax: bounds.max,
    widthPct: get("WidthPct") as number,
    onWidthPct: put("WidthPct"),
    opacity: get("Opacity") as number,
    onOpacity: put("Opacity"),
    nearColor: get("NearColor") as string,
    onNearColor: put("NearColor"),
    farColor: get("FarColor") as string,
    onFarColor: put("FarColor"),
    fromSets: get("FromSets") as readonly string[],
    onFromSets: put("FromSets"),
    vaShow: get("VaShow") as boolean,
    onVaShow: put("VaShow"),
    vaColor: get("VaColor") as string,
    onVaColor: put("VaColor"),
    vaPercent: get("VaPercent") as number,
    onVaPercent: put("VaPercent"),
    volFilterOn: get("VolFilterOn") as boolean,
    onVolFilterOn: put("VolFilterOn"),
    volThreshold: get("VolThreshold") as number,
    onVolThreshold: put("VolThreshold"),
  };
}

const multiNote =
  "A gold volume-by-price histogram docked at the left edge, summing traded volume at each price across the loaded history. Drawn behind the day profiles.";
const compositeNote =
  "A gold volume-by-price histogram docked at one edge of the composite view, summing traded volume at each price across the loaded history. Drawn behind the composite profile. Separate from the multi-day cumulative.";
const secondNote =
  "A second histogram with its own range and style, docked on the opposite side so you can compare two lookbacks against the same price axis.";

export function CumulativeSection({ prefs, setPrefs, view }: SteadyRailContext) {
  const composite = prefs.view === "composite";
  const first: CumFamily = composite ? "ccum" : "cum";
  const second: CumFamily = composite ? "ccum2" : "cum2";
  const dock: Dock = composite ? prefs.ccumDock : prefs.cumDock;
  const bounds = view?.keyBounds ?? { min: "", max: "" };
  const on = (f: CumFamily) => (prefs as unknown as Record<string, unknown>)[`${f}On`] === true;
  const setOn = (f: CumFamily) => (v: boolean) => setPrefs({ [`${f}On`]: v } as unknown as Partial<ChartViewPrefs>);
  const prefix = composite ? "Composite cumulative" : "Cumulative";
  return (
    <RailSection title="Cumulative volume" fold={railFolds.cumulative} prefs={prefs} setPrefs={setPrefs}>
      <div data-cum-family={first}>
        <Switch checked={on(first)} onChange={setOn(first)} label="Show cumulative profile" />
        <Note>{composite ? compositeNote : multiNote}</Note>
        {on(first) ? (
          <CompositeSettings
            labelPrefix={prefix}
            first
            dockPicker={
              <SegmentedControl
                label={`${prefix} dock side`}
                value={dock}
                options={[
                  { value: "left", label: "Left" },
                  { value: "right", label: "Right" },
                ]}
                onChange={(d) => setPrefs(composite ? { ccumDock: d } : { cumDock: d })}
              />
            }
            {...familyProps(prefs, setPrefs, first, bounds)}
          />
        ) : null}
      </div>
      <Separator />
      <div data-cum-family={second}>
        <Switch checked={on(second)} onChange={setOn(second)} label="Add a second cumulative profile" />
        <Note>{secondNote}</Note>
        {on(second) ? (
          <CompositeSettings
            labelPrefix={composite ? "Second composite cumulative" : "Second cumulative"}
            first={false}
            dockDerivedFrom={dock}
            {...familyProps(prefs, setPrefs, second, bounds)}
          />
        ) : null}
      </div>
    </RailSection>
  );
}
