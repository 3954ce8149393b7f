import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent, type MouseEvent } from "react";
import { cx } from "../shell/ui/cx";
import { Tooltip } from "../shell/ui/Tooltip";
import { tabHeight, tabOutlinePath, tabWidth } from "./tabGeometry";
import type { Tab } from "../shell/tabs/tabs-model";

export interface TabItemProps {
  tab: Tab;
  active: boolean;
  closable: boolean;
  onSelect: (id: string) => void;
  onClose: (id: string) => void;
  onRename: (id: string, draft: string) => void;
}

const stop = (e: MouseEvent) => e.stopPropagation();

/** One tab of the strip: select, double-click to rename, close. */
export function TabItem({ tab, active, closable, onSelect, onClose, onRename }: TabItemProps) {
  const [renaming, setRenaming] = useState(false);
  const [draft, setDraft] = useState("");
  const [width, setWidth] = useState(tabWidth(0));
  const measureRef = useRef<HTMLSpanElement>(null);
  // One rename ends once: Escape followed by the field's blur must not commit.
  const ended = useRef(false);

  const measure = () => {
    const el = measureRef.current;
    if (el) setWidth(tabWidth(el.getBoundingClientRect().width));
  };
  useLayoutEffect(() => {
    if (!renaming) measure();
  }, [tab.label, renaming]);
  useEffect(() => {
    // The label font may still be loading at the first measure.
    let live = true;
    document.fonts?.ready.then(() => live && measure()).catch(() => undefined);
    return () => {
      live = false;
    };
  }, []);

  const start = () => {
    ended.current = false;
    setDraft(tab.label);
    setRenaming(true);
  };
  const finish = (commit: boolean) => {
    if (ended.current) return;
    ended.current = true;
    if (commit) onRename(tab.id, draft);
    setRenaming(false);
  };
  const onKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "Enter") finish(true);
    else if (e.key === "Escape") finish(false);
  };

  const body = (
    <div
      role="tab"
      aria-label={tab.label}
      aria-selected={active}
      className={cx("vm-tab", active && "vm-tab-active")}
      style={{ width, height: tabHeight }}
      onClick={() => onSelect(tab.id)}
      onDoubleClick={start}
    >
      <svg className="vm-tab-outline" width={width} height={tabHeight} aria-hidden="true">
        <path d={tabOutlinePath(width)} />
      </svg>
      <span ref={measureRef} className="vm-tab-measure" aria-hidden="true">
        {tab.label}
      </span>
      {renaming ? (
        <input
          className="vm-tab-rename"
          aria-label="Rename tab"
          autoFocus
          value={draft}
          onChange={(e) => setDraft(e.target.value)}
          onKeyDown={onKey}
          onBlur={() => finish(true)}
          onClick={stop}
          onDoubleClick={stop}
        />
      ) : (
        <span className="vm-tab-label">{tab.label}</span>
      )}
      {closable && !renaming ? (
        <button
          type="button"
          className="vm-tab-close"
          aria-label={`Close ${tab.label}`}
          onClick={(e) => {
            e.stopPropagation();
            onClose(tab.id);
          }}
          onDoubleClick={stop}
        >
          ×
        </button>
      ) : null}
    </div>
  );
  return <Tooltip text={renaming ? "" : `${tab.label} (double-click to rename)`}>{body}</Tooltip>;
}
