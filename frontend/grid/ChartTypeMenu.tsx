import { Fragment, useCallback, useEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { Tooltip } from "../shell/ui/Tooltip";
import { ChartTypeIcon } from "./ChartTypeIcon";
import { chartTypeMenuWidth, placeChartTypeMenu, type MenuPlace } from "./chartTypeMenuPlace";
import { chartTypeLabel, chartTypes } from "./series/chartTypes";
import "./chartTypeMenu.css";

export interface ChartTypeMenuProps {
  /** The current chart type. */
  kind: string;
  onSelect: (id: string) => void;
}

/**
 * The cell header's chart-type button and its panel of the 21 types. A press outside
 * the button and the panel, Escape or any scrolling of the page closes the panel.
 */
export function ChartTypeMenu({ kind, onSelect }: ChartTypeMenuProps) {
  const [place, setPlace] = useState<MenuPlace | null>(null);
  const buttonRef = useRef<HTMLButtonElement>(null);
  const panelRef = useRef<HTMLDivElement>(null);
  const open = place !== null;
  const label = `Chart type: ${chartTypeLabel(kind)}`;

  const close = useCallback((refocus: boolean) => {
    setPlace(null);
    if (refocus) buttonRef.current?.focus();
  }, []);

  const toggle = () => {
    const button = buttonRef.current;
    if (open || !button) return close(false);
    const r = button.getBoundingClientRect();
    setPlace(placeChartTypeMenu({ left: r.left, bottom: r.bottom }, window.innerWidth, window.innerHeight));
  };

  const choose = (id: string) => {
    onSelect(id);
    close(true);
  };

  useEffect(() => {
    if (!open) return;
    const inside = (target: EventTarget | null) =>
      target instanceof Node && (!!buttonRef.current?.contains(target) || !!panelRef.current?.contains(target));
    const onPress = (e: MouseEvent) => {
      if (!inside(e.target)) close(false);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") {
        e.preventDefault();
        close(true);
      }
    };
    // Scrolling anywhere moves the button away from the panel; the panel's own list may scroll.
    const onScroll = (e: Event) => {
      if (!(e.target instanceof Node && panelRef.current?.contains(e.target))) close(false);
    };
    document.addEventListener("mousedown", onPress, true);
    document.addEventListener("keydown", onKey, true);
    window.addEventListener("scroll", onScroll, true);
    const current = panelRef.current?.querySelector<HTMLButtonElement>('[aria-checked="true"]');
    current?.focus({ preventScroll: true });
    current?.scrollIntoView?.({ block: "nearest" });
    return () => {
      document.removeEventListener("mousedown", onPress, true);
      document.removeEventListener("keydown", onKey, true);
      window.removeEventListener("scroll", onScroll, true);
    };
  }, [open, close]);

  return (
    <>
      {/* The bubble would cover the panel's first rows while it is open. */}
      <Tooltip text={open ? "" : label}>
        <button
          ref={buttonRef}
          type="button"
          className="vm-ct-button"
          aria-label={label}
          aria-haspopup="menu"
          aria-expanded={open}
          onClick={toggle}
        >
          <ChartTypeIcon id={kind} />
          <span className="vm-ct-caret" aria-hidden="true">
            ▾
          </span>
        </button>
      </Tooltip>
      {place &&
        createPortal(
          <div
            ref={panelRef}
            role="menu"
            aria-label="Chart types"
            className="vm-ct-panel"
            style={{ left: place.left, top: place.top, width: chartTypeMenuWidth, maxHeight: place.maxHeight }}
          >
            {chartTypes.map((t, i) => (
              <Fragment key={t.id}>
                {i > 0 && t.group !== chartTypes[i - 1].group ? <div role="separator" className="vm-ct-sep" /> : null}
                <button
                  type="button"
                  role="menuitemradio"
                  aria-checked={t.id === kind}
                  className="vm-ct-item"
                  onClick={() => choose(t.id)}
                  onKeyDown={(e) => {
                    if (e.key === "Enter") {
                      e.preventDefault();
                      choose(t.id);
                    }
                  }}
                >
                  <ChartTypeIcon id={t.id} />
                  <span>{t.label}</span>
                </button>
              </Fragment>
            ))}
          </div>,
          document.body,
        )}
    </>
  );
}
