import { useCallback, useEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { darkTheme, type ChartTheme } from "../../chart/themes";
import {
  addIndicator,
  indicatorDef,
  indicatorLabel,
  indicatorParams,
  indicatorTypes,
  patchIndicator,
  removeIndicator,
  type IndicatorInstance,
} from "../indicators";
import { IndicatorParamEditor } from "./IndicatorParamEditor";
import { indicatorMenuMaxHeight, indicatorMenuWidth, indicatorSwatchColor, placeIndicatorMenu } from "./panelEdits";
import "./gridPanels.css";

export interface IndicatorMenuProps {
  instances: readonly IndicatorInstance[];
  onChange: (list: IndicatorInstance[]) => void;
  /** The cell's theme, for the rows' muted swatches. */
  theme?: ChartTheme;
}

type Mode = { kind: "list" } | { kind: "settings"; id: string };

const hasFields = (type: string) => (indicatorParams[type] ?? []).length > 0;

/** The cell header's indicator button and its panel: the list of instances, adding, removing and editing. */
export function IndicatorMenu({ instances, onChange, theme = darkTheme }: IndicatorMenuProps) {
  const [place, setPlace] = useState<{ left: number; top: number } | null>(null);
  const [mode, setMode] = useState<Mode>({ kind: "list" });
  const buttonRef = useRef<HTMLButtonElement>(null);
  const panelRef = useRef<HTMLDivElement>(null);
  const n = instances.length;
  const open = place !== null;

  const close = useCallback((refocus: boolean) => {
    setPlace(null);
    setMode({ kind: "list" });
    if (refocus) buttonRef.current?.focus();
  }, []);

  useEffect(() => {
    if (!open) return;
    const onPress = (e: MouseEvent) => {
      const t = e.target;
      if (t instanceof Node && (buttonRef.current?.contains(t) || panelRef.current?.contains(t))) return;
      close(false);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") {
        e.preventDefault();
        close(true);
      }
    };
    document.addEventListener("mousedown", onPress, true);
    document.addEventListener("keydown", onKey, true);
    return () => {
      document.removeEventListener("mousedown", onPress, true);
      document.removeEventListener("keydown", onKey, true);
    };
  }, [open, close]);

  useEffect(() => {
    if (open) panelRef.current?.querySelector<HTMLElement>("button")?.focus({ preventScroll: true });
  }, [open, mode]);

  const toggle = () => {
    const b = buttonRef.current;
    if (open || !b) return close(false);
    const r = b.getBoundingClientRect();
    setPlace(placeIndicatorMenu({ left: r.left, bottom: r.bottom }, window.innerWidth, window.innerHeight));
  };

  const add = (type: string) => {
    const list = addIndicator(instances, type);
    onChange(list);
    if (!hasFields(type)) return;
    const def = indicatorDef(type);
    const inst = def?.repeatable ? list[list.length - 1] : list.find((i) => i.type === type);
    if (inst) setMode({ kind: "settings", id: inst.id });
  };
  const remove = (id: string) => {
    onChange(removeIndicator(instances, id));
    setMode({ kind: "list" });
  };
  const patch = (id: string, p: Partial<IndicatorInstance>) => onChange(patchIndicator(instances, id, p));

  const editing = mode.kind === "settings" ? instances.find((i) => i.id === mode.id) : undefined;
  const label = n > 0 ? `Indicators (${n})` : "Indicators";
  const addable = indicatorTypes.filter((d) => d.repeatable || !instances.some((i) => i.type === d.type));

  return (
    <>
      <button
        ref={buttonRef}
        type="button"
        className="vm-im-button"
        title={label}
        aria-label={n > 0 ? `Indicators, ${n} on` : "Indicators"}
        aria-haspopup="dialog"
        aria-expanded={open}
        data-on={n > 0 ? "true" : "false"}
        onClick={toggle}
      >
        <svg width="14" height="12" viewBox="0 0 14 12" aria-hidden="true">
          <path d="M1 5 L5 2 L8 4 L13 1" fill="none" stroke="currentColor" strokeWidth="1.3" />
          <rect x="1.5" y="8" width="2" height="3.5" fill="currentColor" />
          <rect x="5.5" y="6.5" width="2" height="5" fill="currentColor" />
          <rect x="9.5" y="7.5" width="2" height="4" fill="currentColor" />
        </svg>
        {n > 0 ? <span className="vm-im-badge">{n}</span> : null}
        <span className="vm-im-caret" aria-hidden="true">
          ▾
        </span>
      </button>
      {place
        ? createPortal(
            <div
              ref={panelRef}
              role="dialog"
              aria-label="Indicators"
              className="vm-gp-panel vm-im-panel"
              style={{ left: place.left, top: place.top, width: indicatorMenuWidth, maxHeight: indicatorMenuMaxHeight }}
            >
              {editing ? (
                <>
                  <div className="vm-gp-head">
                    <button
                      type="button"
                      className="vm-gp-x"
                      title="Back"
                      aria-label="Back"
                      onClick={() => setMode({ kind: "list" })}
                    >
                      ‹
                    </button>
                    <span className="vm-gp-title">{indicatorLabel(editing)}</span>
                    <button
                      type="button"
                      className="vm-gp-x"
                      title="Remove"
                      aria-label="Remove"
                      onClick={() => remove(editing.id)}
                    >
                      ×
                    </button>
                  </div>
                  <div className="vm-gp-body">
                    {(indicatorParams[editing.type] ?? []).map((f) => (
                      <div key={f.key} className="vm-im-field">
                        <span className="vm-gp-label">{f.label}</span>
                        <IndicatorParamEditor field={f} inst={editing} onPatch={patch} />
                      </div>
                    ))}
                  </div>
                </>
              ) : (
                <div className="vm-gp-body">
                  <h3>Active</h3>
                  {n === 0 ? <p className="vm-im-empty">No indicators yet</p> : null}
                  {instances.map((inst) => {
                    const l = indicatorLabel(inst);
                    return (
                      <div key={inst.id} className="vm-im-row">
                        <span className="vm-im-swatch" style={{ background: indicatorSwatchColor(inst, theme) }} />
                        <span className="vm-im-name">{l}</span>
                        {hasFields(inst.type) ? (
                          <button
                            type="button"
                            className="vm-gp-x"
                            title="Settings"
                            aria-label={`${l} settings`}
                            onClick={() => setMode({ kind: "settings", id: inst.id })}
                          >
                            ⚙
                          </button>
                        ) : null}
                        <button
                          type="button"
                          className="vm-gp-x"
                          title="Remove"
                          aria-label={`Remove ${l}`}
                          onClick={() => remove(inst.id)}
                        >
                          ×
                        </button>
                      </div>
                    );
                  })}
                  <h3>Add</h3>
                  {addable.map((d) => (
                    <button key={d.type} type="button" className="vm-im-add" onClick={() => add(d.type)}>
                      <span aria-hidden="true">+</span>
                      <span className="vm-im-name">{d.label}</span>
                      {d.hint ? <span className="vm-im-hint">{d.hint}</span> : null}
                    </button>
                  ))}
                </div>
              )}
            </div>,
            document.body,
          )
        : null}
    </>
  );
}
