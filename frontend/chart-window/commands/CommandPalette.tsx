// The command palette: a search field over a list of commands, run from the keyboard.
// It opens with the query empty and the first row active, the field taking the
// focus; Up and Down move the active row, Enter runs it, Escape closes; a press
// outside the panel closes it. Running a row closes the palette first.

import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { Icon } from "../../shell/icons/Icon";
import { cx } from "../../shell/ui/cx";
import { Kbd } from "../../shell/ui/small";
import { paletteKeyStep, paletteRows, type PaletteCommand } from "./palette";
import "./palette.css";

export interface CommandPaletteProps {
  open: boolean;
  onClose: () => void;
  commands: readonly PaletteCommand[];
}

export function CommandPalette(props: CommandPaletteProps) {
  return props.open ? <OpenPalette {...props} /> : null;
}

function OpenPalette({ onClose, commands }: CommandPaletteProps) {
  const [query, setQuery] = useState("");
  const [active, setActive] = useState(0);
  const input = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const rows = paletteRows(commands, query);

  // Escape closes it also when the field has lost the focus (the field's own keys stop here).
  const closeRef = useRef(onClose);
  closeRef.current = onClose;
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") closeRef.current();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  // Right after it is shown, so the first key typed lands in the field.
  useLayoutEffect(() => {
    input.current?.focus();
  }, []);
  useEffect(() => {
    const row = list.current?.querySelector<HTMLElement>(`[data-index="${active}"]`);
    // Test documents may lack scrolling.
    if (row && typeof row.scrollIntoView === "function") row.scrollIntoView({ block: "nearest" });
  }, [active]);

  const run = (entry: PaletteCommand | undefined) => {
    if (entry === undefined) return;
    onClose();
    entry.run();
  };

  return createPortal(
    <div
      className="vm-palette-backdrop"
      data-testid="command-palette"
      onPointerDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <div className="vm-palette reading-zoom" role="dialog" aria-modal="true" aria-label="Command palette">
        <div className="vm-palette-search">
          <Icon name="search" size={15} className="vm-palette-search-icon" />
          <input
            ref={input}
            className="vm-palette-input"
            placeholder="Search commands…"
            aria-label="Search commands"
            role="combobox"
            aria-expanded="true"
            aria-controls="vm-palette-list"
            aria-activedescendant={rows[active] ? `vm-palette-row-${rows[active].id}` : undefined}
            value={query}
            onChange={(e) => {
              setQuery(e.target.value);
              setActive(0);
            }}
            onKeyDown={(e) => {
              const step = paletteKeyStep(e.key, active, rows.length);
              if (step === null) return;
              e.preventDefault();
              e.stopPropagation();
              if (step.kind === "move") setActive(step.index);
              else if (step.kind === "run") run(rows[active]);
              else onClose();
            }}
          />
          <Kbd>esc</Kbd>
        </div>
        <div ref={list} id="vm-palette-list" className="vm-palette-list" role="listbox" aria-label="Commands">
          {rows.length === 0 ? <div className="vm-palette-empty">No matching commands</div> : null}
          {rows.map((entry, i) => (
            <div
              key={entry.id}
              id={`vm-palette-row-${entry.id}`}
              role="option"
              aria-selected={i === active}
              data-index={i}
              data-command={entry.id}
              className={cx("vm-palette-row", i === active && "vm-palette-row-active")}
              onPointerMove={() => {
                if (i !== active) setActive(i);
              }}
              onClick={() => run(entry)}
            >
              {entry.icon ? <Icon name={entry.icon} size={15} className="vm-palette-icon" /> : null}
              <span className="vm-palette-label">{entry.label}</span>
              {entry.group ? <span className="vm-palette-group">{entry.group}</span> : null}
              {entry.hint ? <Kbd>{entry.hint}</Kbd> : null}
            </div>
          ))}
        </div>
      </div>
    </div>,
    document.body,
  );
}
