import { memo, useRef, useState } from "react";
import type { JournalEntry } from "../../analytics/journal";
import { entryTimeText } from "../../analytics/journal";
import { Icon } from "../../shell/icons/Icon";
import type { OnLevelClick } from "./LevelsTab";
import "./tabs.css";
import "./journal.css";

/** What the chart window hands the notes tab: the day shown, its entries and the actions it performs. */
export interface JournalTabData {
  dayLabel: string;
  /** Absent when there is no earlier (later) day with a session. */
  onPrevDay?: () => void;
  onNextDay?: () => void;
  onOpenDebrief?: () => void;
  /** Oldest first. */
  entries: readonly JournalEntry[];
  /** The live price, else the close of the selected session. */
  lastPrice: number | null;
  snapOn: boolean;
  onToggleSnap: (on: boolean) => void;
  /** The text comes trimmed; the price only when pinning is on. */
  onAdd: (text: string, price?: number) => void;
  onRemove: (id: string) => void;
  onCopy: () => void;
  onPdf: () => Promise<void>;
}

export interface JournalTabProps {
  data: JournalTabData;
  /** Price decimals. */
  p: number;
  onLevelClick: OnLevelClick;
}

const capital = (t: string) => (t === "" ? t : t[0].toUpperCase() + t.slice(1));

function EntryCard({
  e,
  p,
  onLevelClick,
  onRemove,
}: { e: JournalEntry; p: number } & Pick<JournalTabProps, "onLevelClick"> & { onRemove: (id: string) => void }) {
  const alert = e.kind === "alert";
  const price = typeof e.price === "number" && Number.isFinite(e.price) ? e.price : null;
  return (
    <li className={alert ? "journal-entry journal-entry-alert" : "journal-entry"} data-entry={e.id}>
      <div className="journal-entry-head">
        <span className="nest-dim">{entryTimeText(e.at)}</span>
        {alert ? <span className="journal-badge">auto</span> : null}
        {price !== null ? (
          <button
            type="button"
            className="journal-price"
            title="Drop a line at the pinned price (your note rides along as the line's why)"
            onClick={() => onLevelClick(price, `Note ${price.toFixed(p)}`, true, e.text)}
          >
            @ {price.toFixed(p)}
          </button>
        ) : null}
        {e.shot ? (
          <span className="journal-shot" title="A chart snapshot is saved with this note">
            <Icon name="camera" size={12} aria-hidden="true" />
          </span>
        ) : null}
        <button
          type="button"
          className="journal-delete"
          aria-label="Delete entry"
          title="Delete entry"
          onClick={() => onRemove(e.id)}
        >
          ×
        </button>
      </div>
      <div className="journal-text">{e.text}</div>
      {e.compass ? (
        <div className="journal-compass nest-dim">
          {`Compass: Long ${capital(e.compass.long)} · Short ${capital(e.compass.short)}`}
          {e.compass.factors.length > 0 ? ` · ${e.compass.factors.join(" · ")}` : ""}
        </div>
      ) : null}
    </li>
  );
}

/** The notes of one trading day: write, pin, snapshot, step between days, copy and save as a PDF. */
export const JournalTab = memo(function JournalTab({ data, p, onLevelClick }: JournalTabProps) {
  const [text, setText] = useState("");
  const [pin, setPin] = useState(false);
  const [building, setBuilding] = useState(false);
  const buildingNow = useRef(false);
  const trimmed = text.trim();
  const count = data.entries.length;
  const none = count === 0;

  const add = () => {
    if (trimmed === "") return;
    data.onAdd(trimmed, pin && data.lastPrice !== null ? data.lastPrice : undefined);
    setText("");
  };
  const pdf = () => {
    // A second press while the PDF is built does nothing (the state may not have re-rendered yet).
    if (buildingNow.current) return;
    buildingNow.current = true;
    setBuilding(true);
    void data.onPdf().finally(() => {
      buildingNow.current = false;
      setBuilding(false);
    });
  };

  return (
    <div className="nest-tab journal-tab">
      <div className="journal-top">
        <h3 className="journal-heading">Notes · {data.dayLabel}</h3>
        <button
          type="button"
          className="journal-step"
          aria-label="Previous day"
          title="Previous day"
          disabled={!data.onPrevDay}
          onClick={data.onPrevDay}
        >
          ‹
        </button>
        <button
          type="button"
          className="journal-step"
          aria-label="Next day"
          title="Next day"
          disabled={!data.onNextDay}
          onClick={data.onNextDay}
        >
          ›
        </button>
        <span className="journal-right">
          {data.onOpenDebrief ? (
            <button
              type="button"
              className="plan-btn"
              title="Step through the day's moments that mattered"
              onClick={data.onOpenDebrief}
            >
              Debrief
            </button>
          ) : null}
          <span className="nest-dim">
            {count} {count === 1 ? "entry" : "entries"}
          </span>
        </span>
      </div>
      <textarea
        className="journal-input"
        rows={6}
        placeholder="What did you see?"
        aria-label="New note"
        value={text}
        onChange={(e) => setText(e.target.value)}
      />
      <div className="journal-controls">
        <label className="journal-check">
          <input type="checkbox" checked={pin} onChange={(e) => setPin(e.target.checked)} />
          Pin at {data.lastPrice !== null ? data.lastPrice.toFixed(p) : "last price"}
        </label>
        <label
          className="journal-check"
          title="Save a picture of the chart with every note you add. Pictures are kept for 30 days, then cleared; your note text stays."
        >
          <input type="checkbox" checked={data.snapOn} onChange={(e) => data.onToggleSnap(e.target.checked)} />
          Snapshot chart
        </label>
        <button type="button" className="plan-btn plan-btn-gold journal-add" disabled={trimmed === ""} onClick={add}>
          Add
        </button>
      </div>
      {none ? (
        <p className="nest-dim nest-para">
          Nothing here yet. Notes you add and alerts that fire on this day collect in this list.
        </p>
      ) : (
        <ul className="journal-list">
          {[...data.entries].reverse().map((e) => (
            <EntryCard key={e.id} e={e} p={p} onLevelClick={onLevelClick} onRemove={data.onRemove} />
          ))}
        </ul>
      )}
      <div className="journal-actions">
        <button type="button" className="plan-btn" disabled={none} onClick={data.onCopy}>
          <Icon name="copy" size={12} aria-hidden="true" /> Copy day
        </button>
        <button
          type="button"
          className="plan-btn"
          title="Save this day's notes and their chart snapshots as a PDF"
          disabled={none || building}
          onClick={pdf}
        >
          <Icon name="download" size={12} aria-hidden="true" /> {building ? "Building PDF..." : "Download PDF"}
        </button>
      </div>
    </div>
  );
});
