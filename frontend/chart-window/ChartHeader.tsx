// The chart window's header bar: rail toggle, logo and word mark, the symbol pill
// with its feed pill, the session statistics and the buttons on the right. Buttons
// whose view the chart does not have yet are left out rather than shown dead.

import { memo } from "react";
import type { StatusChip } from "../analytics/statusChips";
import { StatTile } from "./canvas/SmallControls";
import { FeedPill, type FeedPillProps } from "../shell/connections/FeedPill";
import { Icon } from "../shell/icons/Icon";
import { cx } from "../shell/ui/cx";
import { HelpTip } from "../shell/ui/HelpTip";
import { helpCards } from "../shell/ui/help-cards";
import { IconButton } from "../shell/ui/IconButton";
import { Tooltip } from "../shell/ui/Tooltip";
import { signalChipTone } from "./chartFeedTexts";
import { logoMarkSrc } from "./EmptyChartState";
import { sameData } from "./panel/sameData";
import { alertChipText, headerOneLineFrom, wordMarkFrom, type HeaderStats } from "./header";
import "./frame.css";

export interface ChartHeaderProps {
  windowWidth: number;
  shellMode: string;
  /** Absent while the chart has no control rail. */
  rail?: { shown: boolean; onToggle: () => void };
  displayName: string;
  onSymbol: () => void;
  feedPill: FeedPillProps;
  stats: HeaderStats | null;
  alerts?: { count: number; onOpen: () => void };
  chips: readonly StatusChip[];
  insights: { open: boolean; onToggle: () => void };
  watchboard: { on: boolean; onToggle: () => void };
  onNewWindow: () => void;
  onMorningBrief?: () => void;
  onFeedback?: () => void;
  onSettings?: () => void;
}

export function ChartHeader(p: ChartHeaderProps) {
  const oneLine = p.windowWidth >= headerOneLineFrom;
  return (
    <header className={cx("vm-header reading-zoom", !oneLine && "vm-header-wrapped")} data-one-line={oneLine}>
      <HeaderLead
        railShown={p.rail?.shown}
        onRail={p.rail?.onToggle}
        shellMode={p.shellMode}
        wordMark={p.windowWidth >= wordMarkFrom}
        displayName={p.displayName}
        onSymbol={p.onSymbol}
        feedPill={p.feedPill}
      />
      {p.stats !== null ? <SteadyStatsBlock stats={p.stats} alerts={p.alerts} chips={p.chips} /> : null}
      <HeaderButtons
        insightsOpen={p.insights.open}
        onInsights={p.insights.onToggle}
        watchOn={p.watchboard.on}
        onWatch={p.watchboard.onToggle}
        onNewWindow={p.onNewWindow}
        onMorningBrief={p.onMorningBrief}
        onFeedback={p.onFeedback}
        onSettings={p.onSettings}
      />
    </header>
  );
}

// The header's parts are memoised apart, so a live minute re-renders only the ones
// whose texts it changes (the statistics, mostly). The lead and the statistics get
// fresh records on each render and are compared by value.

/** The rail toggle, the logo, the symbol button and the feed pill. */
const HeaderLead = memo(function HeaderLead(p: {
  railShown?: boolean;
  onRail?: () => void;
  shellMode: string;
  wordMark: boolean;
  displayName: string;
  onSymbol: () => void;
  feedPill: FeedPillProps;
}) {
  return (
    <>
      {p.railShown !== undefined && p.onRail !== undefined ? (
        <IconButton
          icon="panel-left"
          label={p.railShown ? "Hide controls ([)" : "Show controls ([)"}
          active={p.railShown}
          onClick={p.onRail}
        />
      ) : null}
      <div className="vm-logo">
        <img src={logoMarkSrc(p.shellMode)} alt="Vellamont" height={24} />
        {p.wordMark ? (
          <span className="vm-wordmark" aria-hidden="true">
            <span>Vellam</span>
            <span className="vm-gold">ont</span>
          </span>
        ) : null}
      </div>
      <div className="vm-symbol-pill">
        <HelpTip card={helpCards.symbolPill}>
          <button type="button" className="vm-symbol" aria-haspopup="dialog" onClick={p.onSymbol}>
            <span>{p.displayName}</span>
            <Icon name="chevron-down" size={12} />
          </button>
        </HelpTip>
        <FeedPill {...p.feedPill} />
      </div>
    </>
  );
}, sameData);

/** The buttons on the right. */
const HeaderButtons = memo(function HeaderButtons(p: {
  insightsOpen: boolean;
  onInsights: () => void;
  watchOn: boolean;
  onWatch: () => void;
  onNewWindow: () => void;
  onMorningBrief?: () => void;
  onFeedback?: () => void;
  onSettings?: () => void;
}) {
  const insightsLabel = p.insightsOpen ? "Hide Zare’v Udiv (])" : "Show Zare’v Udiv (])";
  return (
    <div className="vm-header-buttons">
      <HelpTip card={helpCards.crowsNest}>
        <span data-tour="insights" className="vm-tour-anchor">
          <IconButton icon="crows-nest" label={insightsLabel} active={p.insightsOpen} onClick={p.onInsights} />
        </span>
      </HelpTip>
      {p.onMorningBrief ? (
        <HelpTip card={helpCards.morningBrief}>
          <IconButton icon="morning-brief-alt" label="Morning Brief" onClick={p.onMorningBrief} />
        </HelpTip>
      ) : null}
      <span className="vm-header-divider" aria-hidden="true" />
      <HelpTip card={helpCards.watchBoard}>
        <IconButton
          icon="list"
          label={p.watchOn ? "Hide watchlist board" : "Show watchlist board"}
          active={p.watchOn}
          onClick={p.onWatch}
        />
      </HelpTip>
      <HelpTip card={helpCards.newWindow}>
        <IconButton icon="new-window" label="New chart window" onClick={p.onNewWindow} />
      </HelpTip>
      {p.onFeedback ? (
        <HelpTip card={helpCards.feedback}>
          <IconButton icon="comment" label="Send feedback" onClick={p.onFeedback} />
        </HelpTip>
      ) : null}
      {p.onSettings ? (
        <HelpTip card={helpCards.settings}>
          <span data-tour="command" className="vm-tour-anchor">
            <IconButton icon="settings" label="Settings" onClick={p.onSettings} />
          </span>
        </HelpTip>
      ) : null}
    </div>
  );
});

const SteadyStatsBlock = memo(HeaderStatsBlock, sameData);

function HeaderStatsBlock({
  stats,
  alerts,
  chips,
}: {
  stats: HeaderStats;
  alerts?: { count: number; onOpen: () => void };
  chips: readonly StatusChip[];
}) {
  return (
    <HelpTip card={helpCards.headerStats} className="vm-header-stats-tip">
      <div className="vm-header-stats" data-header-stats="">
        <div className="vm-headline">
          <span className="vm-headline-label">{stats.headline.label}</span>
          <span className="vm-headline-value">{stats.headline.value}</span>
          {stats.change !== null ? (
            <span className={stats.change.up ? "vm-up" : "vm-down"}>
              <Icon name={stats.change.up ? "arrow-up" : "arrow-down"} size={12} />
              {stats.change.text}
            </span>
          ) : null}
        </div>
        {stats.tiles.map((t) => (
          <StatTile key={t.label} {...t} />
        ))}
        {alerts !== undefined && alerts.count > 0 ? (
          <Tooltip text="An alert fired. Click to open its note.">
            <button type="button" className="vm-chip vm-chip-alert" onClick={alerts.onOpen}>
              {alertChipText(alerts.count)}
            </button>
          </Tooltip>
        ) : null}
        {chips.map((c) => (
          <Tooltip key={c.id} text={c.tip ?? c.text}>
            <span className="vm-chip" style={signalChipTone(c.tone)}>
              {c.text}
            </span>
          </Tooltip>
        ))}
      </div>
    </HelpTip>
  );
}
