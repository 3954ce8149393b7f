// The Chart tab's "Replay" section (multi view): while a replay runs, its stop
// button; otherwise the day, the start time (exchange time) and the start button.

import { useState } from "react";
import type { RailReplay, SteadyRailContext } from "./railTabs";
import { ChoiceList, Note } from "./RailControls";
import { railFolds, replayStartErrorText, replayStartMinute } from "./railRules";
import { RailSection } from "./RailSection";

export function ReplaySection({
  prefs,
  setPrefs,
  replayDays: days,
  view,
  toast,
  replay,
}: SteadyRailContext & { replay: RailReplay }) {
  const selected = view?.focusIndex ?? days[days.length - 1]?.value ?? 0;
  const [day, setDay] = useState<number | null>(null);
  const [startText, setStartText] = useState("09:30");
  const chosen = day !== null && days.some((d) => d.value === day) ? day : selected;
  return (
    <RailSection title="Replay" fold={railFolds.replay} prefs={prefs} setPrefs={setPrefs}>
      {replay.running !== null ? (
        <>
          <button type="button" className="vm-button" onClick={replay.stop}>
            Stop replay
          </button>
          <Note>
            {`Replaying ${replay.running || "the chosen day"}. The bottom transport steps, plays, and sets the pace.`}
          </Note>
        </>
      ) : (
        <>
          <ChoiceList label="Replay day" value={chosen} options={days} onChange={setDay} />
          <input
            className="vm-rail-input"
            aria-label="Replay start time"
            title="ET start time, HH:MM"
            value={startText}
            onChange={(e) => setStartText(e.target.value)}
          />
          <button
            type="button"
            className="vm-button"
            onClick={() => {
              const minute = replayStartMinute(startText);
              // A time that does not read HH:MM stays in the field as typed.
              if (minute === null) toast(replayStartErrorText, "error");
              else replay.start(chosen, minute);
            }}
          >
            Start replay
          </button>
          <Note>
            The chart rewinds to that day and time, ET; everything after it hides, earlier days stay whole. The
            transport at the bottom plays it forward, down to ⅛ speed for a slow study. Live alerts and plan checks
            pause until you stop.
          </Note>
        </>
      )}
    </RailSection>
  );
}
