import { isDesktop } from "../../core/core";
import {
  cancelDatabentoKeyEdit,
  cancelFeedConnect,
  checkIbAgain,
  connectDatabento,
  connectFeed,
  editDatabentoKey,
  removeDatabentoKey,
  stopFeed,
} from "../../feeds/feed-actions";
import { patchFeeds, readFeeds, useFeeds, type FeedId } from "../../feeds/feeds-record";
import { feedLight, useFeedConn, useFeedPresence } from "../../feeds/presence";
import { ConnectionRow } from "./ConnectionRow";

/** Saves a typed gateway address; blanks mean automatic detection, an unchanged address writes nothing. */
export function saveIbEndpoint(text: string): void {
  const next = text.trim();
  if (next === (readFeeds().ibEndpoint ?? "")) return;
  patchFeeds({ ibEndpoint: next === "" ? undefined : next });
}

/** A connection row bound to this window's feed state, presence and the feeds record. */
export function ConnectionRowFor({ feed, underLine }: { feed: FeedId; underLine?: string | null }) {
  const conn = useFeedConn();
  const presence = useFeedPresence();
  const record = useFeeds();
  const live = conn[feed];
  return (
    <ConnectionRow
      feed={feed}
      phase={feedLight(feed, live, presence)}
      live={live}
      presence={presence}
      desktop={isDesktop()}
      auto={{ on: record.auto?.[feed], onChange: (on) => patchFeeds({ auto: { [feed]: on } }) }}
      nowMs={Date.now()}
      endpoint={record.ibEndpoint ?? ""}
      underLine={underLine}
      onConnect={() => connectFeed(feed)}
      onConnectWithKey={(key) => void connectDatabento(key)}
      onDisconnect={() => stopFeed(feed)}
      onCancel={() => cancelFeedConnect(feed)}
      onCheckAgain={() => checkIbAgain(feed)}
      onEditKey={editDatabentoKey}
      onRemoveKey={feed === "databento" ? () => void removeDatabentoKey() : undefined}
      onCancelKeyEdit={cancelDatabentoKeyEdit}
      onSaveEndpoint={feed === "ib" ? saveIbEndpoint : undefined}
    />
  );
}
