import { useRef, useState, type KeyboardEvent } from "react";
import type { FeedId } from "../../market/contracts";
import { Icon } from "../../shell/icons/Icon";
import { Tooltip } from "../../shell/ui/Tooltip";
import {
  feedMenuLabel,
  feedMenuNames,
  gridFeedMenuNote,
  type FeedLaneDecision,
  type FeedMenuRow,
  type FeedTone,
} from "./feedLanes";
import { useDismiss } from "./useDismiss";

export interface GridFeedMenuProps {
  decision: FeedLaneDecision;
  rows: readonly FeedMenuRow[];
  tone: FeedTone;
  onChoose: (feed: FeedId) => void;
  onConnections: () => void;
}

/** Moves the focus among the panel's items with the arrow keys, Home and End. */
function stepFocus(e: KeyboardEvent<HTMLElement>) {
  const keys = ["ArrowDown", "ArrowUp", "Home", "End"];
  if (!keys.includes(e.key)) return;
  const items = [...e.currentTarget.querySelectorAll<HTMLElement>("[data-menu-item]")];
  if (items.length === 0) return;
  e.preventDefault();
  const at = items.indexOf(document.activeElement as HTMLElement);
  const next =
    e.key === "Home"
      ? 0
      : e.key === "End"
        ? items.length - 1
        : (at + (e.key === "ArrowDown" ? 1 : -1) + items.length) % items.length;
  items[next].focus();
}

/** The rail button of the feed a grid reads, and its panel of feeds. */
export function GridFeedMenu({ decision, rows, tone, onChoose, onConnections }: GridFeedMenuProps) {
  const [open, setOpen] = useState(false);
  const wrap = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  const label = feedMenuLabel(decision);
  const close = (refocus: boolean) => {
    setOpen(false);
    if (refocus) button.current?.focus();
  };
  useDismiss(open, wrap, close);

  const pick = (row: FeedMenuRow) => {
    close(true);
    if (row.pickable) onChoose(row.id);
    else onConnections();
  };

  return (
    <div ref={wrap} className="vm-grid-railmenu">
      <Tooltip text={open ? "" : label}>
        <button
          ref={button}
          type="button"
          className="vm-grid-railbtn"
          aria-label={label}
          aria-haspopup="true"
          aria-expanded={open}
          onClick={() => setOpen((o) => !o)}
        >
          <Icon name="scroll" size={16} />
          <span className="vm-grid-feeddot" data-tone={tone} aria-hidden="true" />
        </button>
      </Tooltip>
      {open ? (
        <div
          className="vm-grid-railpanel"
          onKeyDown={stepFocus}
          ref={(el) => {
            // The focus moves into the panel once, on the current feed (else the first row).
            if (el && !el.contains(document.activeElement))
              (
                el.querySelector<HTMLElement>('[aria-checked="true"]') ??
                el.querySelector<HTMLElement>("[data-menu-item]")
              )?.focus();
          }}
        >
          <div role="radiogroup" aria-label="Read this grid from">
            <div className="vm-grid-railpanel-title">Read this grid from</div>
            {rows.map((row) => (
              <button
                key={row.id}
                type="button"
                role="radio"
                aria-checked={row.current}
                data-menu-item=""
                className="vm-grid-feedrow"
                onClick={() => pick(row)}
              >
                <span className="vm-grid-radio" aria-hidden="true">
                  {row.current ? "●" : "○"}
                </span>
                <span className="vm-grid-feedname">{feedMenuNames[row.id]}</span>
                <span className="vm-grid-feedstatus" data-pickable={row.pickable ? "true" : "false"}>
                  {row.status}
                </span>
              </button>
            ))}
          </div>
          <p className="vm-grid-railpanel-note">{gridFeedMenuNote}</p>
          <button
            type="button"
            data-menu-item=""
            className="vm-grid-feedrow vm-grid-feedrow-last"
            onClick={() => {
              close(false);
              onConnections();
            }}
          >
            Connections...
          </button>
        </div>
      ) : null}
    </div>
  );
}
