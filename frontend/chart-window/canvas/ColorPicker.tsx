// The chart windows' one colour control: a box that opens a panel of fixed colours,
// the basics, the recent colours shared by every picker, a typed code and the
// system's own colour dialog.

import { useCallback, useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent } from "react";
import { createPortal } from "react-dom";
import { cx } from "../../shell/ui/cx";
import {
  basicColors,
  colorGrid,
  colorPanelPlace,
  parseColorCode,
  picksWhileTyping,
  recentColorsFrom,
  recentColorsKey,
  withRecentColor,
} from "../../chart/colorCodes";
import "./controls.css";

export interface ColorPickerProps {
  /** "#rrggbb". */
  value: string;
  onPick: (color: string) => void;
  label?: string;
  title?: string;
  /** The box's size; 24 x 16 px when none is given. */
  size?: { width: number; height: number };
}

function readRecentColors(): string[] {
  try {
    return recentColorsFrom(localStorage.getItem(recentColorsKey));
  } catch {
    return [];
  }
}

/** Adds a colour to the shared recents; anything but "#rrggbb" is ignored, a failed write too. */
export function addRecentColor(color: string): void {
  const next = withRecentColor(readRecentColors(), color);
  if (next === null) return;
  try {
    localStorage.setItem(recentColorsKey, JSON.stringify(next));
  } catch {
    // storage full or refused: the recents simply stay as they were
  }
}

const same = (a: string, b: string) => a.toLowerCase() === b.toLowerCase();

function accessibleName(label: string | undefined): string {
  if (label === undefined || label === "") return "Choose color";
  return `Choose ${label[0].toLowerCase()}${label.slice(1)}`;
}

interface OpenState {
  atOpen: string;
  recents: string[];
  place: { left: number; top: number };
  placed: boolean;
}

export function ColorPicker({ value, onPick, label, title, size }: ColorPickerProps) {
  const box = useRef<HTMLButtonElement>(null);
  const system = useRef<HTMLInputElement>(null);
  const panel = useRef<HTMLDivElement>(null);
  const [open, setOpen] = useState<OpenState | null>(null);
  const [code, setCode] = useState(value);
  const [error, setError] = useState<string | null>(null);
  const last = useRef(value);
  const [current, setCurrent] = useState(value);
  const pickRef = useRef(onPick);
  pickRef.current = onPick;
  const valueRef = useRef(value);
  valueRef.current = value;

  const openState = useRef(open);
  openState.current = open;
  const pick = useCallback((color: string) => {
    setCode(color);
    setError(null);
    // While closed (the system dialog after "More colors…") the box's value is the last pick.
    if (openState.current === null) last.current = valueRef.current;
    if (same(color, last.current)) return;
    last.current = color;
    setCurrent(color);
    pickRef.current(color);
  }, []);

  const close = useCallback(() => {
    const o = openState.current;
    if (o === null) return;
    // One opening adds at most one recent colour: the last one tried.
    if (!same(last.current, o.atOpen)) addRecentColor(last.current);
    setOpen(null);
  }, []);

  const show = () => {
    const r = box.current!.getBoundingClientRect();
    last.current = value;
    setCurrent(value);
    setCode(value);
    setError(null);
    setOpen({ atOpen: value, recents: readRecentColors(), place: { left: r.left, top: r.bottom + 4 }, placed: false });
  };

  useLayoutEffect(() => {
    if (open === null || open.placed || !panel.current || !box.current) return;
    const r = box.current.getBoundingClientRect();
    const p = panel.current.getBoundingClientRect();
    const place = colorPanelPlace(
      { left: r.left, top: r.top, bottom: r.bottom },
      { width: p.width, height: p.height },
      { width: window.innerWidth, height: window.innerHeight },
    );
    setOpen({ ...open, place, placed: true });
    panel.current.focus();
  }, [open]);

  const isOpen = open !== null;
  useEffect(() => {
    if (!isOpen) return;
    const inside = (t: EventTarget | null) =>
      t instanceof Node && (panel.current?.contains(t) === true || box.current?.contains(t) === true);
    const onDown = (e: PointerEvent) => {
      if (!inside(e.target)) close();
    };
    const onScroll = (e: Event) => {
      if (!(e.target instanceof Node && panel.current?.contains(e.target))) close();
    };
    const onKey = (e: globalThis.KeyboardEvent) => {
      if (e.key !== "Escape") return;
      // Escape closes this panel only: nothing behind it sees the key.
      e.preventDefault();
      e.stopPropagation();
      close();
      box.current?.focus();
    };
    window.addEventListener("pointerdown", onDown, true);
    window.addEventListener("scroll", onScroll, true);
    window.addEventListener("resize", close);
    window.addEventListener("keydown", onKey, true);
    return () => {
      window.removeEventListener("pointerdown", onDown, true);
      window.removeEventListener("scroll", onScroll, true);
      window.removeEventListener("resize", close);
      window.removeEventListener("keydown", onKey, true);
    };
  }, [isOpen, close]);

  // The system input's committed choice also lands in the recents.
  useEffect(() => {
    const input = system.current;
    if (!input) return;
    const onCommit = () => addRecentColor(input.value);
    input.addEventListener("change", onCommit);
    return () => input.removeEventListener("change", onCommit);
  }, []);

  const accept = () => {
    const r = parseColorCode(code);
    if (r.ok) pick(r.hex);
    else setError(r.reason);
  };
  const onCodeKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "Enter") {
      e.preventDefault();
      accept();
    }
  };

  const swatch = (c: string) => (
    <button
      key={c}
      type="button"
      className={cx("vm-swatch", same(c, current) && "vm-swatch-on")}
      style={{ background: c }}
      aria-label={c}
      title={c}
      aria-pressed={same(c, current)}
      onClick={() => pick(c)}
    />
  );

  return (
    <span className="vm-color-wrap">
      <button
        ref={box}
        type="button"
        className="vm-color-box"
        style={{ background: value, width: size?.width ?? 24, height: size?.height ?? 16 }}
        aria-label={accessibleName(label)}
        title={title ?? value}
        aria-haspopup="dialog"
        aria-expanded={isOpen}
        onClick={() => (isOpen ? close() : show())}
      />
      <input
        ref={system}
        type="color"
        className="vm-color-system"
        tabIndex={-1}
        aria-hidden="true"
        value={value}
        onChange={(e) => pick(e.target.value)}
      />
      {open !== null
        ? createPortal(
            <div
              ref={panel}
              className="vm-color-panel reading-zoom"
              role="dialog"
              aria-label="Colors"
              tabIndex={-1}
              style={{ left: open.place.left, top: open.place.top, visibility: open.placed ? "visible" : "hidden" }}
            >
              <div className="vm-color-grid">{colorGrid.flat().map(swatch)}</div>
              <div className="vm-color-heading">Basics</div>
              <div className="vm-color-row">{basicColors.map(swatch)}</div>
              {open.recents.length > 0 ? (
                <>
                  <div className="vm-color-heading">Recent</div>
                  <div className="vm-color-row" data-recent="">
                    {open.recents.map(swatch)}
                  </div>
                </>
              ) : null}
              <label className="vm-color-code">
                <span>Code</span>
                <input
                  type="text"
                  aria-label="Color code"
                  value={code}
                  spellCheck={false}
                  onChange={(e) => {
                    setCode(e.target.value);
                    const r = parseColorCode(e.target.value);
                    if (r.ok && picksWhileTyping(e.target.value)) pick(r.hex);
                  }}
                  onKeyDown={onCodeKey}
                  onBlur={accept}
                />
              </label>
              {error !== null ? (
                <div className="vm-color-error" role="alert">
                  {error}
                </div>
              ) : null}
              <button
                type="button"
                className="vm-color-more"
                onClick={() => {
                  system.current?.click();
                  close();
                }}
              >
                More colors…
              </button>
            </div>,
            document.body,
          )
        : null}
    </span>
  );
}
