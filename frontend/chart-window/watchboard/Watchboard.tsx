import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { emptyGlance } from "../../analytics/glance";
import { Icon } from "../../shell/icons";
import { BlockedNote, useBlockedPress } from "../../shell/ui";
import {
  activeLabel,
  catalogSuggestions,
  isWatchCode,
  watchMax,
  watchSuggestions,
  type WatchRowData,
  type WatchSuggestion,
} from "./watchList";
import { WatchRow } from "./WatchRow";
import "./watchboard.css";

export interface WatchboardProps {
  /** The chart's own key, e.g. "ES · Jun 26". */
  activeKey: string;
  activeRow: WatchRowData;
  /** The watched symbols, in order. */
  symbols: readonly string[];
  /** Data of the watched symbols by symbol; a symbol without an entry is waiting. */
  rows: Readonly<Record<string, WatchRowData | undefined>>;
  precision: number;
  /** Whether the live feed that fills the other rows is connected. */
  feedLive: boolean;
  onPick: (sym: string) => void;
  onAdd: (sym: string) => void;
  onRemove: (sym: string) => void;
  /** Futures to suggest ({code, name}); the contract catalogue when absent. */
  catalog?: readonly WatchSuggestion[];
}

const WAITING: WatchRowData = { glance: emptyGlance, status: "waiting" };
const BAD_CODE = "A code is 1 to 6 letters or digits.";

/** The chart's symbol and up to eight watched ones, each with a glance, and the field that adds one. */
export function Watchboard({
  activeKey,
  activeRow,
  symbols,
  rows,
  precision,
  feedLive,
  onPick,
  onAdd,
  onRemove,
  catalog = catalogSuggestions,
}: WatchboardProps) {
  const [adding, setAdding] = useState(false);
  const [text, setText] = useState("");
  const field = useRef<HTMLInputElement>(null);
  const full = symbols.length >= watchMax;
  const active = activeLabel(activeKey);
  const refusal = useBlockedPress(text !== "" && !isWatchCode(text) ? BAD_CODE : null);

  useEffect(() => {
    if (adding) field.current?.focus();
  }, [adding]);

  const close = () => {
    setAdding(false);
    setText("");
  };
  const add = (code: string) => {
    onAdd(code);
    close();
  };
  const onKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "Enter") {
      e.preventDefault();
      if (text !== "" && !refusal.press()) add(text);
    } else if (e.key === "Escape") {
      e.preventDefault();
      close();
    }
  };

  return (
    <section className="vm-watchboard" aria-label="Watchboard">
      <div role="list">
        <WatchRow sym={active} row={activeRow} precision={precision} isActive />
        {symbols.map((sym) => (
          <WatchRow
            key={sym}
            sym={sym}
            row={rows[sym] ?? WAITING}
            precision={precision}
            isActive={false}
            onPick={onPick}
            onRemove={onRemove}
          />
        ))}
      </div>
      <div className="vm-watch-footer">
        {adding && !full ? (
          <div className="vm-watch-add">
            <input
              ref={field}
              className="vm-watch-field"
              aria-label="Symbol to watch"
              placeholder="Code (ES, NQ, RTY…)"
              value={text}
              onChange={(e) => setText(e.target.value.toUpperCase())}
              onKeyDown={onKey}
              spellCheck={false}
              autoComplete="off"
            />
            {watchSuggestions(catalog, active, symbols).map((s) => (
              <button
                key={s.code}
                type="button"
                className="vm-watch-suggestion"
                title={s.name}
                onClick={() => add(s.code)}
              >
                {s.code}
              </button>
            ))}
            <button type="button" className="vm-watch-cancel" onClick={close}>
              Cancel
            </button>
            <BlockedNote text={refusal.shown} className="vm-watch-refusal" />
          </div>
        ) : (
          <button type="button" className="vm-watch-open" disabled={full} onClick={() => setAdding(true)}>
            <Icon name="plus" size={14} />
            {full ? `Board is full (${watchMax})` : "Add symbol"}
          </button>
        )}
        {!feedLive && symbols.length > 0 && (
          <p className="vm-watch-note">Rows beyond the chart fill when the live feed is connected.</p>
        )}
      </div>
    </section>
  );
}
