// The panel-render benchmark's page: the read panel on the read tab, fed the
// records the real analytics build from the sample sessions (as the browser
// tests' fixture page is), then stepped through live updates of the newest
// day, one minute of trading each. The records of every step are built before
// the timing starts: the chart computes them, the panel only shows them. Each
// step is one synchronous React update; a <Profiler> around the panel reports
// the time React spent rendering it, and the wall clock around the update
// covers the whole commit (render, DOM changes and layout effects).
import { Profiler, useState, type ProfilerOnRenderCallback } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { nestRecords, nestSample } from "../../e2e/fixtures/nest-records";
import { CrowsNest, type CrowsNestProps } from "../../frontend/chart-window/panel/CrowsNest";
import "../../frontend/shell/theme.css";

type Records = ReturnType<typeof nestRecords>;
type Kind = "live" | "quiet";

declare global {
  interface Window {
    __bench?: {
      buildMs: number;
      steps: number;
      profiling: boolean;
      run(kind: Kind, rounds: number): { render: number[]; commit: number[] };
    };
  }
}

const t0 = performance.now();
const sample = nestSample();
// Four hours into the day and the two that follow: every minute is one live update.
const steps: Records[] = [];
for (let m = 240; m < 360; m++) steps.push(nestRecords(sample, m));
const buildMs = performance.now() - t0;

let setRecords: (r: Records) => void = () => undefined;
let renders: number[] = [];
let profiled = false;
const onRender: ProfilerOnRenderCallback = (_id, _phase, actualDuration) => {
  profiled = true;
  renders.push(actualDuration);
};
const noop = () => undefined;
const actions: Pick<CrowsNestProps, "onLevelClick" | "onJumpToSession"> = {
  onLevelClick: noop,
  onJumpToSession: noop,
};

function Page() {
  const [records, set] = useState(steps[0]!);
  setRecords = set;
  return (
    <div style={{ width: 360, height: 900 }}>
      <Profiler id="nest" onRender={onRender}>
        <CrowsNest {...records} {...actions} />
      </Profiler>
    </div>
  );
}

createRoot(document.getElementById("root")!).render(<Page />);

window.__bench = {
  buildMs,
  steps: steps.length,
  get profiling() {
    return profiled;
  },
  run(kind, rounds) {
    const commit: number[] = [];
    const render: number[] = [];
    for (let r = 0; r < rounds; r++) {
      for (let i = 1; i < steps.length; i++) {
        // "quiet": a batch that brings new records only for the other tabs.
        const next: Records =
          kind === "live"
            ? steps[i]!
            : { ...steps[0]!, whatNext: { ...steps[i]!.whatNext! }, analogs: steps[i]!.analogs };
        renders = [];
        const start = performance.now();
        flushSync(() => setRecords(next));
        commit.push(performance.now() - start);
        render.push(renders.reduce((a, b) => a + b, 0));
      }
      flushSync(() => setRecords(steps[0]!));
    }
    return { render, commit };
  },
};
