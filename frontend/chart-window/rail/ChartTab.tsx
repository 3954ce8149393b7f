// The rail's "Chart" tab: its sections in order, each shown in the views it
// belongs to.

import { isDesktop } from "../../core/core";
import { squeezeOf } from "../../chart/style";
import { Switch } from "../../shell/ui/Switch";
import { FrameSlider } from "../canvas/FrameSlider";
import { SegmentedControl } from "../canvas/SmallControls";
import { CompositeSection } from "./CompositeSection";
import { CumulativeSection } from "./CumulativeSection";
import { ProfileDefaultsSection } from "./ProfileDefaultsSection";
import { ProfileSetsSection } from "./ProfileSetsSection";
import type { SteadyRailContext } from "./railTabs";
import { Caption, Note } from "./RailControls";
import { railFolds, squeezePercentOf, tickMultRows, vScaleOfSqueeze } from "./railRules";
import { RailSection } from "./RailSection";
import { ReplaySection } from "./ReplaySection";
import { ViewSection } from "./ViewSection";
import { WorkspaceSection } from "./WorkspaceSection";

function CompressionSection({ prefs, setPrefs }: SteadyRailContext) {
  const display = prefs.display;
  const mult = typeof display.tickMult === "number" ? display.tickMult : 1;
  return (
    <RailSection title="Compression" fold={railFolds.compression} prefs={prefs} setPrefs={setPrefs}>
      <Caption>Ticks per row (whole chart)</Caption>
      {tickMultRows.map((row, i) => (
        <SegmentedControl
          key={i}
          label={i === 0 ? "Ticks per row" : "Ticks per row, coarse"}
          value={mult}
          options={row}
          onChange={(tickMult) => setPrefs({ display: { ...display, tickMult } })}
        />
      ))}
      <Note>
        Groups more ticks into each row across every set. Letters stay full size and the chart packs down. It multiplies
        each set&apos;s own Tick, so references also recompute at the coarser increment. Good for NQ.
      </Note>
      <FrameSlider
        label="Vertical squeeze"
        min={0}
        max={70}
        step={5}
        value={squeezePercentOf(squeezeOf(display))}
        format={(n) => `${n}%`}
        onValue={(n) => setPrefs({ display: { ...display, vScale: vScaleOfSqueeze(n) } })}
      />
      <Note>Secondary, visual only: shrinks rows and letters together for a small nudge. Use ticks per row first.</Note>
    </RailSection>
  );
}

function CrosshairSection({ prefs, setPrefs }: SteadyRailContext) {
  return (
    <RailSection title="Crosshair" fold={railFolds.crosshair} prefs={prefs} setPrefs={setPrefs}>
      <Switch
        checked={prefs.display.crosshairVertical === true}
        onChange={(on) => setPrefs({ display: { ...prefs.display, crosshairVertical: on } })}
        label="Vertical line"
      />
      <Switch
        checked={prefs.syncCrosshair}
        onChange={(on) => setPrefs({ syncCrosshair: on })}
        label="Sync across windows"
      />
      <Note>
        Share the hovered price with every other open Vellamont window on this machine. Same symbol: a dashed line at
        the exact price. Different symbol: the line lands at the same fraction of this chart&apos;s day range, the ES vs
        NQ divergence read.
      </Note>
      {prefs.syncCrosshair ? (
        <Note>
          Open a second window (or browser tab) with this switch on in both. Hover either chart and the other shows a
          dashed marker.
        </Note>
      ) : null}
    </RailSection>
  );
}

function LiveTailSection({ prefs, setPrefs }: SteadyRailContext) {
  return (
    <RailSection title="Live tail" fold={railFolds.liveTail} prefs={prefs} setPrefs={setPrefs}>
      <Switch
        checked={prefs.liveTailOn}
        onChange={(on) => setPrefs({ liveTailOn: on })}
        label="Grow bars from live trades"
      />
      <Note>
        On the live feed, the current period&apos;s volume bars grow a translucent tip from each trade and the next bar
        update absorbs it. New levels get a dim period letter until a bar confirms them. Hides itself if ticks stall.
      </Note>
    </RailSection>
  );
}

export function ChartTab(ctx: SteadyRailContext) {
  const multi = ctx.prefs.view === "multi";
  return (
    <>
      <ViewSection {...ctx} />
      {!multi ? <CompositeSection {...ctx} /> : null}
      {multi ? <ProfileSetsSection {...ctx} /> : null}
      <CompressionSection {...ctx} />
      {/* One fold key, two views: each edits its own view's cumulative keys. */}
      <CumulativeSection key={ctx.prefs.view} {...ctx} />
      <CrosshairSection {...ctx} />
      {multi && ctx.replay !== undefined ? <ReplaySection {...ctx} replay={ctx.replay} /> : null}
      {multi && isDesktop() ? <LiveTailSection {...ctx} /> : null}
      <ProfileDefaultsSection {...ctx} />
      <WorkspaceSection {...ctx} />
    </>
  );
}
