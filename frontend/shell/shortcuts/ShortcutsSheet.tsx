import { Fragment, useEffect, useRef, useState } from "react";
import { hotkeyActions, keyDisplayName, keysForAction, type HotkeyAction, type Keymap } from "../../chart/hotkeys";
import { Kbd, Tooltip, cx } from "../ui";
import { captureStep } from "./capture";
import "../dialogs.css";
import "./shortcuts.css";

export interface ShortcutsSheetProps {
  overrides: Keymap;
  /** Receives a new map; the sheet never changes the one it was given. */
  onChange: (overrides: Keymap) => void;
}

const fixedShortcuts: readonly [keys: string, description: string][] = [
  ["⌘K / Ctrl K", "Command palette"],
  ["?", "This shortcuts sheet"],
  ["⌘Z / ⌘⇧Z", "Undo / redo drawing"],
  ["⌫ / Esc", "Delete selected drawing / dismiss"],
];

function tooltipFor(action: HotkeyAction, custom: boolean): string {
  if (action.group === "tool") return custom ? "Click to change; Backspace clears it." : "Click, then press a key";
  return custom ? "Custom binding. Click to rebind; Backspace for default." : "Click to rebind";
}

/** Lists the chart's actions with their keys and rebinds one at a time. */
export function ShortcutsSheet({ overrides, onChange }: ShortcutsSheetProps) {
  const [capturing, setCapturing] = useState<string | null>(null);
  const [refusal, setRefusal] = useState<string | null>(null);
  const latest = useRef({ overrides, onChange });
  latest.current = { overrides, onChange };

  useEffect(() => {
    if (capturing === null) return;
    // Ahead of every other listener, and every press withheld from the page while
    // capturing, so no chart shortcut or dialog key fires with the key being bound.
    const onKey = (e: KeyboardEvent) => {
      e.preventDefault();
      e.stopPropagation();
      e.stopImmediatePropagation();
      const step = captureStep(e, capturing, latest.current.overrides);
      if (step.kind === "ignore") return;
      if (step.kind === "refuse") {
        setRefusal(step.text);
        return;
      }
      if (step.kind === "change") latest.current.onChange(step.keymap);
      setCapturing(null);
      setRefusal(null);
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [capturing]);

  const toggle = (id: string) => {
    setCapturing((now) => (now === id ? null : id));
    setRefusal(null);
  };

  const row = (action: HotkeyAction) => {
    const custom = Object.prototype.hasOwnProperty.call(overrides, action.id);
    const keys = keysForAction(action.id, overrides);
    const active = capturing === action.id;
    const chip = active ? "press a key…" : keys.length > 0 ? keys.map(keyDisplayName).join(" / ") : "Not set";
    return (
      <Fragment key={action.id}>
        <div className="vm-sc-row">
          <span className="vm-sc-label">{action.label}</span>
          <Tooltip text={tooltipFor(action, custom)}>
            <button
              type="button"
              className={cx("vm-sc-key", active && "vm-sc-key-capturing")}
              aria-label={`${action.label}: ${chip}`}
              aria-pressed={active}
              onClick={() => toggle(action.id)}
            >
              <Kbd>{chip}</Kbd>
            </button>
          </Tooltip>
        </div>
        {active && refusal ? (
          <p className="vm-sc-refusal" role="alert">
            {refusal}
          </p>
        ) : null}
      </Fragment>
    );
  };

  const hasOverrides = Object.keys(overrides).length > 0;
  return (
    <div className="vm-sc">
      <p className="vm-sc-intro">
        Click a key to rebind it, then press the new key (Alt combos work). Backspace restores the default, Esc cancels.
      </p>
      <div className="vm-sc-list">{hotkeyActions.filter((a) => a.group !== "tool").map(row)}</div>
      <div className="vm-sc-section">
        <h3 className="vm-sc-heading">Drawing tools</h3>
        <p className="vm-sc-note">
          None are set at first. Click Not set, then press a key. Keys the chart or the trading hotkeys use are kept off
          limits.
        </p>
        <div className="vm-sc-list">{hotkeyActions.filter((a) => a.group === "tool").map(row)}</div>
      </div>
      <div className="vm-sc-section vm-sc-list">
        {fixedShortcuts.map(([keys, description]) => (
          <div key={description} className="vm-sc-row">
            <span className="vm-sc-fixed">{description}</span>
            <Kbd>{keys}</Kbd>
          </div>
        ))}
      </div>
      {hasOverrides ? (
        <div className="vm-sc-footer">
          <button
            type="button"
            className="vm-dlg-button"
            onClick={() => {
              setCapturing(null);
              setRefusal(null);
              onChange({});
            }}
          >
            Reset all to defaults
          </button>
        </div>
      ) : null}
    </div>
  );
}
