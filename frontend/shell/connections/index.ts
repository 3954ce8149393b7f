export { ConnectionRow, type ConnectionRowProps } from "./ConnectionRow";
export { ConnectionRowFor, saveIbEndpoint } from "./ConnectionRowFor";
export { ConnectionsPanel, type ConnectionsPanelProps } from "./ConnectionsPanel";
export { DatabentoKeyEntry } from "./DatabentoKeyEntry";
export { EndpointField } from "./EndpointField";
export { FeedPill, type FeedPillEntry, type FeedPillProps, type FeedTone } from "./FeedPill";
export { connectableFeeds, feedLabel, feedLightText, feedTexts, tickerPart } from "./feed-texts";
export { feedNameEvent, setShowFeedName, showFeedName, showFeedNameKey, useShowFeedName } from "./feed-name";
export { openConnections, openConnectionsEvent, useOpenConnections } from "../connect/open-connections";
