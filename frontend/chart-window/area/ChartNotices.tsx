// The chart window's loading notice: the first rule that matches of the tick
// feed's load, a history load (with "Stop"), the IB connect, its hint and a
// failed connect; each dismissal lasting until its operation starts again.

import { useEffect, useRef, useState } from "react";
import { classifyIbError, diagnoseIbProbe, type DoctorProbe } from "../../feeds/ib-guidance";
import { LoadingToast } from "../LoadingToast";
import type { LoadingProgress } from "../loadingStage";
import { dismissNotice, loadingNoticeOf, noDismissals, type NoticeInputs } from "./areaRules";

/** What the chart's feeds tell the notices. */
export interface ChartNoticeFeeds {
  /** The tick feed's load progress, null while none shows (or the feed dismissed it until its next start). */
  readonly tickProgress: LoadingProgress | null;
  readonly dismissTick: () => void;
  /** A running history load, null while none runs or it was dismissed until the next. */
  readonly history: {
    readonly root: string;
    readonly done: number;
    readonly total: number;
    readonly leftMs: number | null;
  } | null;
  readonly dismissHistory: () => void;
  readonly stopHistory: () => void;
  readonly ibConnecting: boolean;
  readonly ibHint: string | null;
  readonly dismissHint: () => void;
}

export interface ChartNoticesProps {
  readonly feeds: ChartNoticeFeeds;
  /** The IB connection's phase and error (the connections record). */
  readonly ibPhase: string;
  readonly ibError: string | null;
  /** The failure notice applies: inside the desktop shell, on the IB feed, not live. */
  readonly failureApplies: boolean;
  readonly ibDown: boolean;
  readonly probe: DoctorProbe | null;
  readonly onDoctor: () => void;
  readonly onConnections: () => void;
}

export function ChartNotices(p: ChartNoticesProps) {
  const { feeds } = p;
  const [dismissed, setDismissed] = useState(noDismissals);

  // Each IB connect moves the counter the connecting notice's dismissal remembers.
  const connects = useRef(0);
  const wasConnecting = useRef(false);
  if (feeds.ibConnecting && !wasConnecting.current) connects.current += 1;
  wasConnecting.current = feeds.ibConnecting;

  // The failure notice's dismissal lasts while the connection stays failed.
  const failed = p.ibPhase === "failed";
  useEffect(() => {
    if (!failed) setDismissed((d) => (d.failure ? { ...d, failure: false } : d));
  }, [failed]);

  const failureTitle =
    p.failureApplies && failed && !feeds.ibConnecting
      ? (p.probe !== null
          ? diagnoseIbProbe(p.probe)
          : classifyIbError({ health: "down", lastError: p.ibError, nowMs: Date.now() })
        ).title
      : null;
  const input: NoticeInputs = {
    tick: { progress: feeds.tickProgress, starts: 0 },
    history: {
      running: feeds.history !== null,
      root: feeds.history?.root ?? "",
      done: feeds.history?.done ?? 0,
      total: feeds.history?.total ?? 0,
      leftMs: feeds.history?.leftMs ?? null,
      loads: 0,
    },
    ib: {
      connecting: feeds.ibConnecting,
      connects: connects.current,
      hint: feeds.ibHint,
      probeTitle: p.ibDown && p.probe !== null ? diagnoseIbProbe(p.probe).title : null,
      failed,
      failureTitle,
    },
  };
  // The feeds keep the tick and history dismissals themselves (until their next start).
  const notice = loadingNoticeOf(input, { ...dismissed, tick: null, history: null });
  if (notice === null) return null;

  const dismiss = () => {
    if (notice.id === "tick") feeds.dismissTick();
    else if (notice.id === "history") feeds.dismissHistory();
    else if (notice.id === "hint") feeds.dismissHint();
    else setDismissed((d) => dismissNotice(d, notice.id, input));
  };
  const action =
    notice.action === "Stop"
      ? { label: "Stop", onClick: feeds.stopHistory }
      : notice.action === "Open Connection Doctor"
        ? { label: notice.action, onClick: p.onDoctor }
        : notice.action === "Open Connections"
          ? { label: notice.action, onClick: p.onConnections }
          : undefined;
  return (
    <div className="vm-chart-notices" data-notice={notice.id}>
      <LoadingToast progress={notice.progress} notice={notice.notice} onDismiss={dismiss} action={action} />
    </div>
  );
}
