import { useMemo } from "react";
import type { FeedId } from "../../feeds/feeds-record";
import { lastLegacyLaunchState } from "../../feeds/launch";
import { feedLight, useFeedConn, useFeedPresence } from "../../feeds/presence";
import { ConnectionRowFor } from "../connections/ConnectionRowFor";
import { connectableFeeds } from "../connections/feed-texts";
import { LaunchScreenFrame } from "../pickers/LaunchScreenFrame";
import { BlockedNote, useBlockedPress } from "../ui/blocked";
import { Tooltip } from "../ui/Tooltip";
import { markOnboarded } from "./boot-from-pick";
import { lastUsedLines, readLastUsedInputs } from "./last-used";
import "./connect.css";

export type ConnectScreenKind = "first" | "returning";

export interface ConnectScreenProps {
  kind: ConnectScreenKind;
  onOpen: (feeds?: FeedId[]) => void;
}

const blockedReason = "Connect a feed first: press Connect on one of the rows above.";

/** The main window's screen for connecting market data before the charts. */
export function ConnectScreen({ kind, onOpen }: ConnectScreenProps) {
  const conn = useFeedConn();
  const presence = useFeedPresence();
  const connected = connectableFeeds.filter((f) => feedLight(f, conn[f], presence) === "on");
  const blocked = useBlockedPress(connected.length === 0 ? blockedReason : null);
  const keySaved = conn.databento.keySaved;
  const lines = useMemo(
    () => (kind === "returning" ? lastUsedLines(readLastUsedInputs(), lastLegacyLaunchState(), keySaved) : null),
    [kind, keySaved],
  );
  const first = kind === "first";

  const pressContinue = () => {
    if (blocked.press()) return;
    onOpen(connected);
  };
  const pressLink = () => {
    if (first) markOnboarded();
    onOpen();
  };

  return (
    <LaunchScreenFrame
      title="Connect your market data"
      sub="You can connect more than one."
      width={560}
      testId="connect-screen"
    >
      <div className="vm-connect-rows">
        {connectableFeeds.map((f) => (
          <ConnectionRowFor key={f} feed={f} underLine={lines ? lines[f] : undefined} />
        ))}
      </div>
      {!first || connected.length > 0 ? (
        <div className="vm-connect-continue">
          <Tooltip text={connected.length === 0 ? "Connect a feed first" : ""}>
            <button
              type="button"
              className="vm-connect-primary"
              aria-disabled={blocked.blocked}
              onClick={pressContinue}
            >
              Continue
            </button>
          </Tooltip>
          <BlockedNote text={blocked.shown} />
        </div>
      ) : null}
      <button type="button" className="vm-connect-link" onClick={pressLink}>
        {first ? "Skip, look around with sample data" : "Open my charts without connecting"}
      </button>
    </LaunchScreenFrame>
  );
}
