// The rail's "Tools" tab: what is drawn over the profiles. Drawings and the
// measure tool, alerts, IB extension zones, VWAP, the CVD strip, the References
// panel (the engines that draw reference levels) and the balance map.

import { AlertsBody, DrawingsBody } from "./ToolsSections";
import { BalanceMapBody, CvdBody, IbZonesBody, VwapBody } from "./OverlaySections";
import type { RailContext } from "./railTabs";
import { railFolds } from "./railRules";
import { RailSection } from "./RailSection";
import { ReferencesPanel } from "./ReferencesPanel";
import "./tools.css";

export function ToolsTab(ctx: RailContext) {
  const { prefs, setPrefs, tools } = ctx;
  const fold = { prefs, setPrefs };
  return (
    <>
      {tools !== undefined ? (
        <>
          <RailSection title="Drawings" fold={railFolds.drawings} {...fold}>
            <DrawingsBody ctx={ctx} store={tools.drawings} />
          </RailSection>
          <RailSection title="Alerts" fold={railFolds.alerts} {...fold}>
            <AlertsBody ctx={ctx} alerts={tools.alerts} lastPrice={tools.lastPrice} />
          </RailSection>
        </>
      ) : null}
      {prefs.view === "multi" ? (
        <RailSection title="IB extension zones" fold={railFolds.ibZones} {...fold}>
          <IbZonesBody ctx={ctx} cone={tools?.ibCone ?? null} />
        </RailSection>
      ) : null}
      {tools !== undefined ? (
        <RailSection title="VWAP" fold={railFolds.vwap} {...fold}>
          <VwapBody ctx={ctx} anchor={tools.vwapAnchor} setAnchor={tools.setVwapAnchor} />
        </RailSection>
      ) : null}
      <RailSection title="CVD" fold={railFolds.cvd} {...fold}>
        <CvdBody ctx={ctx} />
      </RailSection>
      <ReferencesPanel {...ctx} />
      <RailSection title="Balance map" fold={railFolds.balanceMap} {...fold}>
        <BalanceMapBody ctx={ctx} />
      </RailSection>
    </>
  );
}
