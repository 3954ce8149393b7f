import { useEffect, useRef, useState, useSyncExternalStore } from "react";
import { historySpanChoices, ibLoadEstimate, quickTickers } from "../../feeds/backfill";
import type { FeedId } from "../../market/contracts";
import { feedTexts } from "../connections/feed-texts";
import { BlockedNote, useBlockedPress } from "../ui/blocked";
import { cx } from "../ui/cx";
import { Tooltip } from "../ui/Tooltip";
import { ChartPickerFrame, type ChartPickerFrameKind } from "./ChartPickerFrame";
import {
  createChartPicker,
  loadHistoryReason,
  priceText,
  type ChartPick,
  type ChartPickerDeps,
  type PriceState,
} from "./chart-picker-model";
import { SymbolPicker } from "./SymbolPicker";
import "./pickers.css";

export interface ChartPickerProps {
  /** Feed ids in the order to offer them. */
  feeds: readonly FeedId[];
  deps: ChartPickerDeps;
  onOpen: (pick: ChartPick) => void;
  frame?: ChartPickerFrameKind;
  onCancel?: () => void;
}

function priceLabel(p: PriceState | undefined): string {
  if (p === undefined || p.state === "checking") return "checking...";
  return p.state === "failed" ? "check failed" : priceText(p.usd);
}

/** Which ticker to chart, from which feed, and how much history to fetch when none is stored. */
export function ChartPicker({ feeds, deps, onOpen, frame = "launch", onCancel }: ChartPickerProps) {
  const openRef = useRef(onOpen);
  openRef.current = onOpen;
  const [model] = useState(() => createChartPicker(feeds, deps, (pick) => openRef.current(pick)));
  const s = useSyncExternalStore(model.subscribe, model.getState, model.getState);
  const openBlocked = useBlockedPress(s.ticker === "" ? "Pick a ticker first." : null);
  const loadReason = s.stage === "history" ? loadHistoryReason(s) : null;
  const loadBlocked = useBlockedPress(loadReason);

  useEffect(() => () => model.close(), [model]);
  const cancel = () => {
    model.close();
    onCancel?.();
  };
  useEffect(() => {
    if (frame !== "dialog") return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape" && !model.getState().symbolOpen) cancel();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  });

  const databento = s.feed === "databento";
  const spanNote = (days: number) => (databento ? priceLabel(s.prices[days]) : ibLoadEstimate(days));

  if (s.stage === "history") {
    const custom = s.customOn ? s.days : null;
    return (
      <ChartPickerFrame
        frame={frame}
        title={`Add history for ${s.ticker}?`}
        sub="More days give the profiles and stats more to work with."
        width={520}
        screen="5"
        onCancel={cancel}
      >
        <div className={frame === "launch" ? "vm-picker-launch-body" : undefined}>
          <div className="vm-picker-spans" role="radiogroup" aria-label="How much history">
            {historySpanChoices.map((span) => {
              const on = !s.customOn && s.days === span.days;
              return (
                <button
                  key={span.days}
                  type="button"
                  role="radio"
                  aria-checked={on}
                  className={cx("vm-picker-span", on && "vm-picker-span-on")}
                  onClick={() => model.chooseSpan(span.days)}
                >
                  <span className="vm-picker-span-label">{span.label}</span>
                  <span className="vm-picker-span-note">{spanNote(span.days)}</span>
                </button>
              );
            })}
          </div>
          <div className="vm-picker-custom">
            <span>Or</span>
            <input
              aria-label="Custom days"
              inputMode="numeric"
              value={s.customText}
              onChange={(e) => model.setCustomText(e.target.value)}
            />
            <span>days</span>
            {custom !== null ? (
              databento && s.prices[custom] === undefined ? (
                <button
                  type="button"
                  className="vm-action-secondary vm-action-large"
                  onClick={() => model.checkCustomCost()}
                >
                  Check cost
                </button>
              ) : (
                <span className="vm-picker-span-note">{spanNote(custom)}</span>
              )
            ) : null}
          </div>
          <p className="vm-picker-note">
            Your chart opens as soon as the first days arrive. The rest fills in behind it.
          </p>
          {databento ? (
            <p className="vm-picker-note">
              Prices come from Databento and are charged to your Databento account. Nothing is spent until you press
              Load history.
            </p>
          ) : null}
          <div className="vm-picker-buttons">
            <Tooltip text={loadReason !== null ? "Waiting for the price" : ""}>
              <button
                type="button"
                className="vm-action-primary vm-action-large"
                aria-disabled={loadBlocked.blocked}
                onClick={() => {
                  if (!loadBlocked.press()) model.loadHistory();
                }}
              >
                Load history
              </button>
            </Tooltip>
            <button type="button" className="vm-action-secondary vm-action-large" onClick={() => model.notNow()}>
              Not now
            </button>
          </div>
          <BlockedNote text={loadBlocked.shown} />
        </div>
      </ChartPickerFrame>
    );
  }

  return (
    <ChartPickerFrame
      frame={frame}
      title={frame === "launch" ? "Choose your first chart" : "Choose your chart"}
      screen="4"
      onCancel={cancel}
    >
      <div className={frame === "launch" ? "vm-picker-launch-body" : undefined}>
        <button
          type="button"
          className={cx("vm-picker-ticker", s.ticker === "" && "vm-picker-ticker-empty")}
          onClick={() => model.setSymbolOpen(true)}
        >
          {s.ticker !== "" ? s.ticker : "Type a ticker, like ES or NQ"}
        </button>
        <div className="vm-picker-quick">
          {quickTickers.map((t) => (
            <button
              key={t}
              type="button"
              className={cx("vm-picker-chip", s.ticker === t && "vm-picker-chip-on")}
              onClick={() => model.chooseTicker(t)}
            >
              {t}
            </button>
          ))}
        </div>
        {s.refusal ? (
          <p className="vm-picker-refusal" role="alert">
            {s.refusal}
          </p>
        ) : null}
        {feeds.length >= 2 ? (
          <div>
            <p className="vm-picker-label">Read it from</p>
            <div className="vm-picker-feeds" role="radiogroup" aria-label="Read it from">
              {feeds.map((f) => (
                <button
                  key={f}
                  type="button"
                  role="radio"
                  aria-checked={s.feed === f}
                  className={cx("vm-picker-feed", s.feed === f && "vm-picker-feed-on")}
                  onClick={() => model.chooseFeed(f)}
                >
                  <span className="vm-picker-feed-name">{feedTexts[f].name}</span>
                  <span className="vm-picker-feed-kind">{feedTexts[f].kind}</span>
                </button>
              ))}
            </div>
          </div>
        ) : null}
        <div className="vm-picker-buttons">
          <button
            type="button"
            className="vm-action-primary vm-action-large"
            aria-disabled={openBlocked.blocked}
            disabled={s.checking}
            onClick={() => {
              if (!openBlocked.press()) void model.openChart();
            }}
          >
            {s.checking ? "Checking..." : "Open chart"}
          </button>
        </div>
        <BlockedNote text={openBlocked.shown} />
      </div>
      <SymbolPicker
        open={s.symbolOpen}
        onClose={() => model.setSymbolOpen(false)}
        current={s.ticker || undefined}
        onPick={(code) => model.chooseTicker(code)}
        refuse={model.refusalOf}
      />
    </ChartPickerFrame>
  );
}
