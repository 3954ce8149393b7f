import { useEffect, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { useFeedPresence } from "../../feeds/presence";
import { cx } from "../ui/cx";
import { feedBadges, listedCodes, pickerView, symbolGroups, symbolTabs, type SymbolTab } from "./symbol-registry";
import "./pickers.css";

export interface SymbolPickerProps {
  open: boolean;
  onClose: () => void;
  /** The chart's current code, drawn highlighted. */
  current?: string;
  /** Recent codes, newest first. */
  recents?: readonly string[];
  onPick: (code: string) => void;
  /** Only registry codes can be chosen. */
  listedOnly?: boolean;
  unlistedNote?: string;
  footer?: ReactNode;
  /** A refusal text blocks the pick and shows under the input. */
  refuse?: (code: string) => string | null;
}

export function SymbolPicker(props: SymbolPickerProps) {
  return props.open ? <OpenSymbolPicker {...props} /> : null;
}

const groupLabel = new Map(symbolGroups.map((g) => [g.id, g.label]));

function OpenSymbolPicker({
  onClose,
  current,
  recents = [],
  onPick,
  listedOnly = false,
  unlistedNote = "Only the listed futures for now.",
  footer,
  refuse,
}: SymbolPickerProps) {
  const [query, setQuery] = useState("");
  const [tab, setTab] = useState<SymbolTab>("all");
  const [highlight, setHighlight] = useState<number | null>(null);
  const [refusal, setRefusal] = useState<string | null>(null);
  const input = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const presence = useFeedPresence();

  const view = pickerView({ query, tab, recents, listedOnly });
  const typed = query.trim().toUpperCase();
  const tabLabel = symbolTabs.find((t) => t.id === tab)?.label ?? "All";

  useEffect(() => input.current?.focus(), []);
  useEffect(() => {
    if (highlight === null) return;
    list.current?.querySelector(`[data-row="${highlight}"]`)?.scrollIntoView({ block: "nearest" });
  }, [highlight]);

  const pick = (code: string) => {
    const c = code.trim().toUpperCase();
    if (c === "") return;
    const why = refuse?.(c) ?? null;
    if (why) {
      setRefusal(why);
      return;
    }
    onPick(c);
    onClose();
  };
  const showAll = () => {
    setTab("all");
    setHighlight(query.trim() !== "" ? 0 : null);
  };

  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key === "Escape") {
      e.preventDefault();
      e.stopPropagation();
      onClose();
    } else if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      e.preventDefault();
      const n = view.rows.length;
      if (n === 0) return;
      if (e.key === "ArrowDown") setHighlight((h) => (h === null ? 0 : Math.min(n - 1, h + 1)));
      else setHighlight((h) => (h === null ? 0 : Math.max(0, h - 1)));
    } else if (e.key === "Enter") {
      e.preventDefault();
      if (highlight !== null && highlight < view.rows.length) pick(view.rows[highlight]);
      else if (view.noMatchInTab) showAll();
      else if (typed !== "" && (!listedOnly || listedCodes.has(typed))) pick(typed);
    }
  };

  let rowIndex = 0;
  const rowProps = (code: string) => {
    const i = rowIndex++;
    return {
      "data-row": i,
      role: "option",
      "aria-selected": highlight === i,
      className: cx("vm-sym-row", highlight === i && "vm-sym-row-hl", current === code && "vm-sym-row-current"),
      onMouseEnter: () => setHighlight(i),
      onClick: () => pick(code),
    };
  };

  return createPortal(
    <div
      className="vm-sym-backdrop"
      onPointerDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
      onContextMenu={(e) => {
        if (e.target === e.currentTarget) {
          e.preventDefault();
          onClose();
        }
      }}
    >
      <div className="vm-sym-dialog" role="dialog" aria-modal="true" aria-label="Symbol search" onKeyDown={onKeyDown}>
        <div className="vm-sym-header">
          <span className="vm-sym-title">Symbol search</span>
          <button type="button" className="vm-sym-close" aria-label="Close symbol search" onClick={onClose}>
            ✕
          </button>
        </div>
        <input
          ref={input}
          className="vm-sym-input"
          placeholder={listedOnly ? "Search futures" : "Search futures, or type a contract (ES)"}
          spellCheck={false}
          autoComplete="off"
          value={query}
          onChange={(e) => {
            setQuery(e.target.value);
            setRefusal(null);
            setHighlight(e.target.value.trim() !== "" ? 0 : null);
          }}
        />
        {refusal ? (
          <p className="vm-sym-refusal" role="alert">
            {refusal}
          </p>
        ) : null}
        <div className="vm-sym-tabs" role="tablist" aria-label="Groups">
          {symbolTabs.map((t) => (
            <button
              key={t.id}
              type="button"
              role="tab"
              aria-selected={tab === t.id}
              className={cx("vm-sym-tab", tab === t.id && "vm-sym-tab-on")}
              onClick={() => {
                setTab(t.id);
                setHighlight(query.trim() !== "" ? 0 : null);
                input.current?.focus();
              }}
            >
              {t.label}
            </button>
          ))}
        </div>
        <div className="vm-sym-list" role="listbox" aria-label="Symbols" ref={list}>
          {view.recents.length > 0 ? (
            <>
              <p className="vm-sym-heading">Recent</p>
              {view.recents.map((code, i) => (
                <div key={`recent-${i}`} {...rowProps(code)}>
                  <span className="vm-sym-code">{code}</span>
                </div>
              ))}
              <hr className="vm-sym-divider" />
            </>
          ) : null}
          {view.entries.map((e) => (
            <div key={e.code} {...rowProps(e.code)}>
              <span className="vm-sym-code">{e.code}</span>
              <span className="vm-sym-name">{e.name}</span>
              {tab === "all" ? <span className="vm-sym-group">{groupLabel.get(e.group)}</span> : null}
              <span className="vm-sym-exchange">{e.exchange}</span>
              {e.feeds
                .filter((f) => presence[f])
                .map((f) => (
                  <span key={f} className="vm-sym-badge">
                    {feedBadges[f]}
                  </span>
                ))}
            </div>
          ))}
          {view.noMatchInTab ? (
            <button type="button" className="vm-sym-row vm-sym-more" onClick={showAll}>
              {`No match in ${tabLabel}. Search all`}
            </button>
          ) : null}
          {view.nothing && typed !== "" ? (
            listedOnly ? (
              <p className="vm-sym-note">{unlistedNote}</p>
            ) : (
              <button type="button" className="vm-sym-row vm-sym-free" onClick={() => pick(typed)}>
                <span className="vm-sym-code">{typed}</span>
                <span className="vm-sym-name">connect this contract</span>
              </button>
            )
          ) : null}
        </div>
        {footer ? <div className="vm-sym-footer">{footer}</div> : null}
      </div>
    </div>,
    document.body,
  );
}
