// The rail's "Tools" tab: the engines that draw reference levels for the trader.

import type { RailContext } from "./railTabs";
import { ReferencesPanel } from "./ReferencesPanel";

export function ToolsTab(ctx: RailContext) {
  return <ReferencesPanel {...ctx} />;
}
