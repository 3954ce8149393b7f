import { useEffect, useState } from "react";
import {
  indicatorParam,
  primaryStyleKey,
  resolveLineStyle,
  type IndicatorInstance,
  type IndicatorParamField,
  type NumberField,
} from "../indicators";
import { LineStyleEditor } from "./LineStyleEditor";
import { paramPatch, patchLineStyle, readParamInput, toggleBand } from "./panelEdits";

export interface IndicatorParamEditorProps {
  field: IndicatorParamField;
  inst: IndicatorInstance;
  onPatch: (id: string, patch: Partial<IndicatorInstance>) => void;
}

/** The editor of one parameter field: a number, a line style, σ bands or a level set. */
export function IndicatorParamEditor({ field, inst, onPatch }: IndicatorParamEditorProps) {
  switch (field.kind) {
    case "number":
      return <NumberParam field={field} inst={inst} onPatch={onPatch} />;
    case "line": {
      const primary = field.key === primaryStyleKey(inst.type);
      const color = primary ? (inst.color ?? field.color) : field.color;
      const value = resolveLineStyle(inst, field.key, { color, dash: field.dash, width: 1.5 });
      return <LineStyleEditor value={value} onChange={(c) => onPatch(inst.id, patchLineStyle(inst, field.key, c))} />;
    }
    case "sigma": {
      const bands = inst.bands ?? [];
      return (
        <span className="vm-im-sigma" role="group" aria-label={field.label}>
          {Array.from({ length: field.max }, (_, k) => k + 1).map((n) => (
            <button
              key={n}
              type="button"
              aria-pressed={bands.includes(n)}
              onClick={() => onPatch(inst.id, { bands: toggleBand(bands, n) })}
            >
              {n}σ
            </button>
          ))}
        </span>
      );
    }
    case "levelset": {
      const chosen = new Set(inst.levels ?? []);
      return (
        <span className="vm-im-levels">
          {field.options.map((o) => {
            const on = chosen.has(o.key);
            return (
              <span key={o.key} className="vm-im-level">
                <button
                  type="button"
                  role="checkbox"
                  aria-checked={on}
                  aria-label={o.label}
                  className="vm-gp-check"
                  onClick={() => {
                    const next = new Set(chosen);
                    if (on) next.delete(o.key);
                    else next.add(o.key);
                    onPatch(inst.id, { levels: field.options.filter((x) => next.has(x.key)).map((x) => x.key) });
                  }}
                >
                  <span className="vm-gp-box" aria-hidden="true">
                    {on ? "✓" : ""}
                  </span>
                  {o.label}
                </button>
                {on ? (
                  <LineStyleEditor
                    compact
                    value={resolveLineStyle(inst, o.key, { color: o.color, dash: "dashed", width: 1 })}
                    onChange={(c) => onPatch(inst.id, patchLineStyle(inst, o.key, c))}
                  />
                ) : null}
              </span>
            );
          })}
        </span>
      );
    }
  }
}

/** A number field showing what is typed; a value it cannot take is ignored, a larger one stored capped. */
function NumberParam({ field, inst, onPatch }: { field: NumberField } & Omit<IndicatorParamEditorProps, "field">) {
  const shown = indicatorParam(inst, field.key, field.default);
  const [text, setText] = useState(String(shown));
  useEffect(() => {
    setText((t) => (Number(t) === shown ? t : String(shown)));
  }, [shown]);
  return (
    <input
      type="number"
      className="vm-gp-number"
      aria-label={field.label}
      min={field.min}
      max={field.max}
      step={field.step ?? 1}
      value={text}
      onChange={(e) => {
        setText(e.target.value);
        const v = readParamInput(e.target.value, field);
        if (v !== null) onPatch(inst.id, paramPatch(inst, field, v));
      }}
    />
  );
}
