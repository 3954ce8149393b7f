// The rail's "Style" tab: its one section, "Theme", with the look of the whole
// window (chart theme, chrome and chart modes, reading font and sizes, the price
// axis numbers, the current-price line, letter spacing, zoom, auto-centre and the
// display time zone).

import { readingFonts, timezoneChoices } from "../../chart/displayChoices";
import type { DisplayOptions, LineStyle } from "../../chart/style";
import { darkTheme } from "../../chart/themes";
import { Icon } from "../../shell/icons/Icon";
import { Switch } from "../../shell/ui/Switch";
import { ColorPicker } from "../canvas/ColorPicker";
import { FrameSlider } from "../canvas/FrameSlider";
import { SegmentedControl } from "../canvas/SmallControls";
import type { SteadyRailContext } from "./railTabs";
import { Caption, ChoiceList, Note } from "./RailControls";
import { autoCenterReading, defaultPriceLineColor, railFolds, roomRightText } from "./railRules";
import { RailSection } from "./RailSection";

const modes = [
  { value: "dark", label: "Dark" },
  { value: "light", label: "Light" },
  { value: "grey", label: "Grey" },
] as const;

/** The display options without one key (its value back to the default). */
function without(display: DisplayOptions, key: keyof DisplayOptions): DisplayOptions {
  const { [key]: _gone, ...rest } = display;
  return rest;
}

export function StyleTab(ctx: SteadyRailContext) {
  const { prefs, setPrefs, view } = ctx;
  const d = prefs.display;
  const setDisplay = (patch: Partial<DisplayOptions>) => setPrefs({ display: { ...d, ...patch } });
  const theme = view?.theme ?? darkTheme;
  const lineWidth = Number(d.currentPriceLineWidth ?? 1.5);
  return (
    <RailSection title="Theme" fold={railFolds.theme} prefs={prefs} setPrefs={setPrefs}>
      <SegmentedControl
        label="Chart theme"
        value={prefs.themeName}
        options={[
          { value: "dark", label: "Dark" },
          { value: "calm", label: "Calm" },
          { value: "cb", label: "CB safe" },
        ]}
        onChange={(themeName) => setPrefs({ themeName })}
      />
      <Caption>Shell mode (app chrome)</Caption>
      <SegmentedControl
        label="Shell mode"
        value={prefs.shellMode}
        options={modes}
        onChange={(shellMode) => setPrefs({ shellMode })}
      />
      <Caption>Chart mode</Caption>
      <SegmentedControl
        label="Chart mode"
        value={prefs.chartMode}
        options={modes}
        onChange={(chartMode) => setPrefs({ chartMode })}
      />
      <ChoiceList
        label="Reading font"
        caption="Reading font (panels and menus)"
        value={prefs.readingFont}
        options={readingFonts.map((f) => ({ value: f.id as string, label: f.label }))}
        onChange={(readingFont) => setPrefs({ readingFont })}
      />
      <Caption>Text size (rail, header, menus)</Caption>
      <SegmentedControl
        label="Text size"
        value={prefs.readingZoom}
        options={[
          { value: 1, label: "100%" },
          { value: 1.1, label: "110%" },
          { value: 1.25, label: "125%" },
        ]}
        onChange={(readingZoom) => setPrefs({ readingZoom })}
      />
      <Caption>Zare&apos;v Udiv text size</Caption>
      <SegmentedControl
        label="Zare'v Udiv text size"
        value={prefs.crowsNestZoom}
        options={[
          { value: 1, label: "100%" },
          { value: 1.1, label: "110%" },
          { value: 1.25, label: "125%" },
          { value: 1.5, label: "150%" },
        ]}
        onChange={(crowsNestZoom) => setPrefs({ crowsNestZoom })}
      />

      <Caption>Price axis numbers (chart)</Caption>
      <FrameSlider
        label="Size"
        name="Price axis number size"
        min={1}
        max={4}
        step={0.25}
        value={typeof d.priceAxisScale === "number" ? d.priceAxisScale : 1}
        format={(x) => `${x.toFixed(2)}×`}
        onValue={(priceAxisScale) => setDisplay({ priceAxisScale })}
      />
      <div className="vm-rail-row">
        <span className="vm-rail-grow vm-rail-label">Color</span>
        {d.priceAxisColor !== undefined ? (
          <button
            type="button"
            className="vm-rail-chip"
            onClick={() => setPrefs({ display: without(d, "priceAxisColor") })}
          >
            Reset
          </button>
        ) : null}
        <ColorPicker
          value={d.priceAxisColor ?? theme.textMuted}
          label="Price axis number color"
          onPick={(priceAxisColor) => setDisplay({ priceAxisColor })}
        />
      </div>
      <Caption>Density</Caption>
      <SegmentedControl
        label="Price axis density"
        value={d.priceAxisDense === true ? 1 : 0}
        options={[
          { value: 0, label: "Normal" },
          { value: 1, label: "Dense" },
        ]}
        onChange={(v) => setDisplay({ priceAxisDense: v === 1 })}
      />
      <Note>
        The price numbers on the right axis. Size applies to the multi-day and composite charts. Dense packs more
        numbers onto all three.
      </Note>

      <Caption>Current price line (chart)</Caption>
      <Switch
        checked={d.currentPriceLineHidden !== true}
        // On removes the key rather than storing false.
        onChange={(on) =>
          setPrefs({ display: on ? without(d, "currentPriceLineHidden") : { ...d, currentPriceLineHidden: true } })
        }
        label="Show the line"
      />
      <div className="vm-rail-row">
        <span className="vm-rail-grow vm-rail-label">Color</span>
        {d.currentPriceLineColor !== undefined ? (
          <button
            type="button"
            className="vm-rail-chip"
            onClick={() => setPrefs({ display: without(d, "currentPriceLineColor") })}
          >
            Reset
          </button>
        ) : null}
        <ColorPicker
          value={d.currentPriceLineColor ?? defaultPriceLineColor}
          label="Current price line color"
          onPick={(currentPriceLineColor) => setDisplay({ currentPriceLineColor })}
        />
      </div>
      <FrameSlider
        label="Width"
        name="Current price line width"
        min={1}
        max={4}
        step={0.5}
        decimals={1}
        value={Number.isFinite(lineWidth) ? lineWidth : 1.5}
        onValue={(currentPriceLineWidth) => setDisplay({ currentPriceLineWidth })}
      />
      <Caption>Style</Caption>
      <SegmentedControl
        label="Current price line style"
        value={d.currentPriceLineStyle ?? "solid"}
        options={[
          { value: "solid", label: "Solid" },
          { value: "dashed", label: "Dashed" },
          { value: "dotted", label: "Dotted" },
        ]}
        onChange={(currentPriceLineStyle: LineStyle) => setDisplay({ currentPriceLineStyle })}
      />
      <Note>The line across the chart at the last price. The price box on the axis follows its color.</Note>

      <Caption>Letter spacing (panels and menus)</Caption>
      <SegmentedControl
        label="Letter spacing"
        value={prefs.readingTracking}
        options={[
          { value: 0, label: "Normal" },
          { value: 0.02, label: "Roomy" },
          { value: 0.05, label: "Wide" },
        ]}
        onChange={(readingTracking) => setPrefs({ readingTracking })}
      />
      <Note>Chart letters and prices stay monospaced so columns line up.</Note>

      <Caption>Zoom</Caption>
      <Switch
        checked={d.proportionalZoom === true}
        onChange={(on) => {
          setDisplay({ proportionalZoom: on });
          ctx.dropPriceRange();
        }}
        label="Proportional zoom"
        hint="Magnifier zoom that keeps the profile's proportions at any scale (letters, columns and bars scale together). Drag the chart to pan. Applies to all views."
      />

      <Caption>Auto center (multi-day)</Caption>
      {prefs.autoCenter ? (
        <>
          <FrameSlider
            label="Price position"
            name="Auto center price position"
            min={0}
            max={1}
            step={0.05}
            value={prefs.autoCenterBias}
            format={autoCenterReading}
            onValue={(autoCenterBias) => setPrefs({ autoCenterBias })}
          />
          <FrameSlider
            label="Room to the right"
            name="Auto center room to the right"
            min={0}
            max={0.5}
            step={0.01}
            value={prefs.autoCenterRightPct}
            format={roomRightText}
            onValue={(autoCenterRightPct) => setPrefs({ autoCenterRightPct })}
          />
        </>
      ) : (
        <Note>
          Turn it on with the <span className="vm-rail-strong">target button</span> in the chart&apos;s top-right, then
          set the vertical position and the right-hand gap here.
        </Note>
      )}

      <ChoiceList
        label="Timezone"
        caption="Timezone"
        value={prefs.timezone}
        options={timezoneChoices.map((c) => ({ value: c.id as string, label: c.label }))}
        onChange={(timezone) => setPrefs({ timezone })}
      />
      <Note>All times across the app display in this zone (the chart data stays the same).</Note>
      {ctx.openSettings !== undefined ? (
        <button type="button" className="vm-button" onClick={ctx.openSettings}>
          <Icon name="settings" size={14} />
          Customize colors…
        </button>
      ) : null}
    </RailSection>
  );
}
