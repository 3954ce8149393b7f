// The chart window's header bar: rail toggle, logo and word mark, the symbol pill
// with its feed pill, the session statistics and the buttons on the right. Buttons
// whose view the chart does not have yet are left out rather than shown dead.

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
  const insightsLabel = p.insights.open ? "Hide Zare’v Udiv (])" : "Show Zare’v Udiv (])";
  return (
    <header className={cx("vm-header reading-zoom", !oneLine && "vm-header-wrapped")} data-one-line={oneLine}>
      {p.rail ? (
        <IconButton
          icon="panel-left"
          label={p.rail.shown ? "Hide controls ([)" : "Show controls ([)"}
          active={p.rail.shown}
          onClick={p.rail.onToggle}
        />
      ) : null}
      <div className="vm-logo">
        <img src={logoMarkSrc(p.shellMode)} alt="Vellamont" height={24} />
        {p.windowWidth >= wordMarkFrom ? (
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
      {p.stats !== null ? <HeaderStatsBlock stats={p.stats} alerts={p.alerts} chips={p.chips} /> : null}
      <div className="vm-header-buttons">
        <HelpTip card={helpCards.crowsNest}>
          <span data-tour="insights" className="vm-tour-anchor">
            <IconButton
              icon="crows-nest"
              label={insightsLabel}
              active={p.insights.open}
              onClick={p.insights.onToggle}
            />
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
            label={p.watchboard.on ? "Hide watchlist board" : "Show watchlist board"}
            active={p.watchboard.on}
            onClick={p.watchboard.onToggle}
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
    </header>
  );
}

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
