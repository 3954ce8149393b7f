// The replay transport at the bottom of the chart area: reset, period steps,
// play, to end, the position slider, the period letter and time, the speed and
// the Fast and Smooth switches. While the debrief waits for a read it is faded
// and takes no pointer.

import type { KeyboardEvent } from "react";
import { Icon } from "../../shell/icons/Icon";
import { HelpTip } from "../../shell/ui/HelpTip";
import { helpCards } from "../../shell/ui/help-cards";
import { cx } from "../../shell/ui/cx";
import type { ChartViewPrefs } from "../prefs/viewPrefs";
import type { ReplayController, ReplayState } from "./replayController";
import { periodSpeedAt, realSpeedAt, type ReplayTape } from "./replayRules";
import { replayRealSpeeds, replaySpeeds } from "../../analytics/replay";
import "./replay.css";

export const transportLockedTip = "The transport unlocks after your read";

export interface ReplayTransportProps {
  readonly controller: ReplayController;
  readonly state: ReplayState;
  readonly tape: ReplayTape;
  /** "<letter> <h>:<mm>" of the cursor's last bar. */
  readonly clock: string;
  /** The display zone's short name, for the readout's tooltip. */
  readonly zoneName: string;
  readonly prefs: Pick<ChartViewPrefs, "replayFast" | "replaySpeed2" | "replayRealSpeed" | "replaySmooth">;
  readonly setPrefs: (patch: Partial<ChartViewPrefs>) => void;
}

export function ReplayTransport({ controller, state, tape, clock, zoneName, prefs, setPrefs }: ReplayTransportProps) {
  const n = Math.max(1, tape.bars.length);
  const position = Math.min(n, Math.max(1, state.cursor));
  const fast = prefs.replayFast;
  const speedLabel = fast ? periodSpeedAt(prefs.replaySpeed2).label : realSpeedAt(prefs.replayRealSpeed).label;
  const cycleSpeed = () =>
    fast
      ? setPrefs({ replaySpeed2: (Math.max(0, prefs.replaySpeed2) + 1) % replaySpeeds.length })
      : setPrefs({ replayRealSpeed: (Math.max(0, prefs.replayRealSpeed) + 1) % replayRealSpeeds.length });
  // The slider's arrows are the chart's period and minute steps, not the slider's own one-bar steps.
  const onSliderKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key !== "ArrowLeft" && e.key !== "ArrowRight") return;
    e.preventDefault();
    if (e.key === "ArrowLeft" && e.shiftKey) controller.prevMinute();
    else if (e.key === "ArrowLeft") controller.prev();
    else if (e.shiftKey) controller.nextMinute();
    else controller.next();
  };
  const locked = state.scrubbing;
  return (
    <HelpTip card={helpCards.replayTransport} className="vm-transport-wrap">
      <div
        className={cx("vm-transport", locked && "vm-transport-locked")}
        role="toolbar"
        aria-label="Replay transport"
        title={locked ? transportLockedTip : undefined}
        aria-disabled={locked || undefined}
        data-cursor={state.cursor}
        data-bars={tape.bars.length}
        data-playing={state.playing}
      >
        <button
          type="button"
          className="vm-transport-btn"
          title="Reset to open"
          aria-label="Reset to open"
          onClick={() => controller.resetToOpen()}
        >
          <Icon name="skip-back" size={14} />
        </button>
        <button
          type="button"
          className="vm-transport-btn"
          title="Step back a period (Left; Shift+Left: one minute)"
          aria-label="Step back a period"
          onClick={() => controller.stepBack()}
        >
          <Icon name="step-back" size={14} />
        </button>
        <button
          type="button"
          className="vm-transport-btn vm-transport-play"
          title="Play / pause (P)"
          aria-label={state.playing ? "Pause" : "Play"}
          onClick={() => controller.playPause()}
        >
          <Icon name={state.playing ? "pause" : "play"} size={14} />
        </button>
        <button
          type="button"
          className="vm-transport-btn"
          title="Step forward a period (Right; Shift+Right: one minute)"
          aria-label="Step forward a period"
          onClick={() => controller.stepForward()}
        >
          <Icon name="step-forward" size={14} />
        </button>
        <button
          type="button"
          className="vm-transport-btn"
          title="To end"
          aria-label="To end"
          onClick={() => controller.toEnd()}
        >
          <Icon name="skip-forward" size={14} />
        </button>
        <input
          type="range"
          className="vm-transport-slider"
          aria-label="Replay position"
          min={1}
          max={n}
          step={1}
          value={position}
          onChange={(e) => controller.setPosition(Number(e.target.value))}
          onKeyDown={onSliderKey}
        />
        <span className="vm-transport-clock" title={`Period letter and replay time (${zoneName})`}>
          {clock}
        </span>
        <button
          type="button"
          className="vm-transport-btn vm-transport-speed"
          title={fast ? "Playback speed (one period per beat)" : "Playback speed (times real time)"}
          onClick={cycleSpeed}
        >
          {speedLabel}
        </button>
        <button
          type="button"
          className={cx("vm-transport-btn", fast && "vm-transport-on")}
          title="Fast: the quick period-paced speeds (off: real time)"
          aria-pressed={fast}
          onClick={() => setPrefs({ replayFast: !fast })}
        >
          Fast
        </button>
        {fast ? (
          <button
            type="button"
            className={cx("vm-transport-btn", prefs.replaySmooth && "vm-transport-on")}
            title="Smooth: grow the profile bar by bar while playing (off = whole periods)"
            aria-pressed={prefs.replaySmooth}
            onClick={() => setPrefs({ replaySmooth: !prefs.replaySmooth })}
          >
            Smooth
          </button>
        ) : (
          <span className="vm-transport-note">Moves one minute at a time</span>
        )}
      </div>
    </HelpTip>
  );
}
