import { useRef, useState } from "react";
import { Icon } from "../../shell/icons/Icon";
import { Tooltip } from "../../shell/ui/Tooltip";
import type { SavedGridLayout } from "./gridLayout";
import { useDismiss } from "./useDismiss";

export interface SavedLayoutsMenuProps {
  saved: readonly SavedGridLayout[];
  /** Answers false when the layout could not be stored (the name then stays in the field). */
  onSave: (name: string) => boolean;
  onLoad: (name: string) => void;
  onDelete: (name: string) => void;
}

const menuLabel = "Saved layouts";

/** The rail button of the named layouts and its panel: save the board under a name, load or delete one. */
export function SavedLayoutsMenu({ saved, onSave, onLoad, onDelete }: SavedLayoutsMenuProps) {
  const [open, setOpen] = useState(false);
  const [name, setName] = useState("");
  const wrap = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  const close = (refocus: boolean) => {
    setOpen(false);
    if (refocus) button.current?.focus();
  };
  useDismiss(open, wrap, close);
  const trimmed = name.trim();
  const save = () => {
    if (trimmed !== "" && onSave(trimmed)) setName("");
  };

  return (
    <div ref={wrap} className="vm-grid-railmenu">
      <Tooltip text={open ? "" : menuLabel}>
        <button
          ref={button}
          type="button"
          className="vm-grid-railbtn"
          aria-label={menuLabel}
          aria-haspopup="true"
          aria-expanded={open}
          onClick={() => setOpen((o) => !o)}
        >
          <Icon name="bookmark" size={16} />
        </button>
      </Tooltip>
      {open ? (
        <div className="vm-grid-railpanel vm-grid-saved" role="group" aria-label={menuLabel}>
          <div className="vm-grid-saved-new">
            <input
              type="text"
              className="vm-grid-saved-name"
              placeholder="name this layout"
              aria-label="Layout name"
              value={name}
              autoFocus
              onChange={(e) => setName(e.target.value)}
              onKeyDown={(e) => {
                if (e.key === "Enter") {
                  e.preventDefault();
                  save();
                }
              }}
            />
            <button type="button" className="vm-grid-saved-save" disabled={trimmed === ""} onClick={save}>
              Save
            </button>
          </div>
          {saved.length === 0 ? (
            <p className="vm-grid-railpanel-note">No saved layouts yet</p>
          ) : (
            <ul className="vm-grid-saved-list">
              {saved.map((entry) => (
                <li key={entry.name} className="vm-grid-saved-row">
                  <button
                    type="button"
                    className="vm-grid-saved-load"
                    title={`Load "${entry.name}"`}
                    onClick={() => {
                      onLoad(entry.name);
                      close(false);
                    }}
                  >
                    <span className="vm-grid-saved-label">{entry.name}</span>
                    <span className="vm-grid-saved-size">
                      {entry.layout.rows}×{entry.layout.cols}
                    </span>
                  </button>
                  <button
                    type="button"
                    className="vm-grid-saved-delete"
                    title={`Delete "${entry.name}"`}
                    aria-label={`Delete ${entry.name}`}
                    onClick={() => onDelete(entry.name)}
                  >
                    ✕
                  </button>
                </li>
              ))}
            </ul>
          )}
        </div>
      ) : null}
    </div>
  );
}
