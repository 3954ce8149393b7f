import { useEffect, useRef, useState } from "react";
import type { FeedId } from "../../feeds/feeds-record";
import { Icon } from "../icons/Icon";
import { cx } from "../ui/cx";
import { feedLabel, feedTexts } from "./feed-texts";
import "./connections.css";

export type FeedTone = "live" | "quiet" | "trouble" | "off" | "loading";

export interface FeedPillEntry {
  id: FeedId;
  current: boolean;
  pickable: boolean;
  status: string;
}

export interface FeedPillProps {
  feed: FeedId;
  ticker: string;
  tone: FeedTone;
  statusLine: string;
  feeds: readonly FeedPillEntry[];
  onPick: (feed: FeedId) => void;
  onConnections: () => void;
  onDoctor?: () => void;
  showName?: boolean;
}

const toneWord: Partial<Record<FeedTone, string>> = { off: "off", loading: "loading" };

/** The feed beside a chart's ticker: its state as a dot and a menu to pick the feed. */
export function FeedPill(props: FeedPillProps) {
  const { feed, ticker, tone, statusLine, showName = true } = props;
  const [open, setOpen] = useState(false);
  const wrap = useRef<HTMLDivElement>(null);
  const name = feedTexts[feed].name;

  useEffect(() => {
    if (!open) return;
    const onDown = (e: PointerEvent) => {
      if (wrap.current && e.target instanceof Node && !wrap.current.contains(e.target)) setOpen(false);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") setOpen(false);
    };
    window.addEventListener("pointerdown", onDown, true);
    window.addEventListener("keydown", onKey);
    return () => {
      window.removeEventListener("pointerdown", onDown, true);
      window.removeEventListener("keydown", onKey);
    };
  }, [open]);

  const choose = (act: () => void) => {
    setOpen(false);
    act();
  };
  const heading = `Read ${ticker} from`;
  return (
    <div className="vm-pill-wrap" ref={wrap}>
      <button
        type="button"
        className={cx("vm-pill", tone === "trouble" && "vm-pill-trouble")}
        data-feed-tag={feed}
        data-tone={tone}
        title={statusLine}
        aria-label={`Feed: ${name}, ${tone === "off" ? "off" : statusLine}`}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
      >
        <span className={`vm-pill-dot vm-pill-dot-${tone}`} aria-hidden="true" />
        <span>{feedLabel(feedTexts[feed].short, " ", toneWord[tone] ?? "", showName)}</span>
        <Icon name="chevron-down" size={12} />
      </button>
      {tone === "off" ? (
        <button type="button" className="vm-pill-connect" onClick={props.onConnections}>
          Connect
        </button>
      ) : null}
      {open ? (
        <div className="vm-pill-menu" role="menu" aria-label={heading}>
          {props.onDoctor ? (
            <button
              type="button"
              role="menuitem"
              className="vm-pill-item vm-pill-status vm-pill-red"
              onClick={() => choose(props.onDoctor!)}
            >
              <span>{statusLine}</span>
              <span className="vm-pill-doctor">Open Connection Doctor</span>
            </button>
          ) : (
            <p className={cx("vm-pill-status", tone === "trouble" && "vm-pill-red")}>{statusLine}</p>
          )}
          <p className="vm-pill-heading">{heading}</p>
          {props.feeds.map((f) => (
            <button
              key={f.id}
              type="button"
              role="menuitemradio"
              aria-checked={f.current}
              className="vm-pill-item"
              onClick={() => choose(() => (f.pickable ? props.onPick(f.id) : props.onConnections()))}
            >
              <span>{`${f.current ? "● " : ""}${feedTexts[f.id].name}`}</span>
              <span className={cx("vm-pill-item-status", f.pickable && "vm-pill-green")}>{f.status}</span>
            </button>
          ))}
          <button type="button" role="menuitem" className="vm-pill-item" onClick={() => choose(props.onConnections)}>
            Connections...
          </button>
        </div>
      ) : null}
    </div>
  );
}
