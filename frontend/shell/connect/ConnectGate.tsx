import { useEffect, useState, type ReactNode } from "react";
import { orderFeeds } from "../../feeds/backfill";
import { currentWindowLabel, isDesktop } from "../../core/core";
import { callDatabento } from "../../feeds/databento";
import { readDatabentoKey } from "../../feeds/databento-key";
import { startFeedServices } from "../../feeds/feed-services";
import { readFeeds, type FeedId } from "../../feeds/feeds-record";
import { openHistoryCache } from "../../store/historyCache";
import { decideLaunch, type LaunchDecision } from "../../feeds/launch";
import { ChartPicker } from "../pickers/ChartPicker";
import type { ChartPickerDeps } from "../pickers/chart-picker-model";
import { bootFromPick } from "./boot-from-pick";
import { ConnectScreen } from "./ConnectScreen";
import { gateDecisionLimitMs, raceLaunchDecision } from "./gate-decision";
import "./connect.css";

type GateState = "deciding" | "first" | "screen" | "open" | { pick: FeedId[] };

export interface ConnectGateProps {
  children?: ReactNode;
  /** Whether the gate acts; by default only in the main window inside the program. */
  applies?: boolean;
  limitMs?: number;
  decide?: () => Promise<LaunchDecision>;
  pickerDeps?: ChartPickerDeps;
  now?: () => number;
}

const defaultPickerDeps: ChartPickerDeps = {
  openStore: () => openHistoryCache(),
  db: {
    key: async () => readDatabentoKey(await openHistoryCache()),
    call: callDatabento,
  },
};

function startAndDecide(): Promise<LaunchDecision> {
  startFeedServices();
  return decideLaunch();
}

/**
 * In the main window, waits for the launch decision (at most 3 s) and then shows
 * the connect screen, the chart picker, or the charts. Other windows pass
 * straight through.
 */
export function ConnectGate({
  children,
  applies,
  limitMs = gateDecisionLimitMs,
  decide = startAndDecide,
  pickerDeps = defaultPickerDeps,
  now = Date.now,
}: ConnectGateProps) {
  const [acts] = useState(() => applies ?? (isDesktop() && currentWindowLabel() === "main"));
  const [state, setState] = useState<GateState>(acts ? "deciding" : "open");

  useEffect(() => {
    if (!acts) return;
    return raceLaunchDecision(decide, setState, limitMs);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- decided once, when the gate is created: a later render's decide or limit starts no second launch.
  }, []);

  if (state === "open") return <>{children}</>;
  if (state === "deciding") return <div className="vm-connect-deciding" />;
  if (state === "first" || state === "screen") {
    const first = state === "first";
    return (
      <ConnectScreen
        kind={first ? "first" : "returning"}
        onOpen={(feeds) => {
          if (first && feeds && feeds.length > 0) setState({ pick: orderFeeds(feeds, readFeeds().order ?? []) });
          else setState("open");
        }}
      />
    );
  }
  return (
    <ChartPicker
      feeds={state.pick}
      deps={pickerDeps}
      onOpen={(pick) => {
        bootFromPick(pick, now());
        setState("open");
      }}
    />
  );
}
