import { indicatorPalette, type LineStyle, type ResolvedLineStyle } from "../indicators";
import { colorInputValue, patternGlyphs } from "./panelEdits";

export interface LineStyleEditorProps {
  value: ResolvedLineStyle;
  onChange: (change: LineStyle) => void;
  compact?: boolean;
}

/** Colour, pattern and width of one line; each control reports only its own field. */
export function LineStyleEditor({ value, onChange, compact = false }: LineStyleEditorProps) {
  const current = value.color.toLowerCase();
  return (
    <span className="vm-ls">
      {compact
        ? null
        : indicatorPalette.map((c) => (
            <button
              key={c}
              type="button"
              className="vm-ls-swatch"
              title={c}
              aria-label={`Color ${c}`}
              aria-pressed={c.toLowerCase() === current}
              style={{ background: c }}
              onClick={() => onChange({ color: c })}
            />
          ))}
      <input
        type="color"
        className="vm-gp-color"
        title="Color"
        aria-label="Color"
        value={colorInputValue(value.color)}
        onChange={(e) => onChange({ color: e.target.value })}
      />
      {(["solid", "dashed", "dotted"] as const).map((d) => (
        <button
          key={d}
          type="button"
          className="vm-ls-dash"
          title={d}
          aria-label={d}
          aria-pressed={value.dash === d}
          onClick={() => onChange({ dash: d })}
        >
          {patternGlyphs[d]}
        </button>
      ))}
      <input
        type="number"
        className="vm-gp-number"
        title="Width"
        aria-label="Width"
        min={1}
        max={10}
        step={1}
        value={value.width}
        onChange={(e) => {
          const v = parseFloat(e.target.value);
          if (!Number.isFinite(v) || v < 1) return;
          onChange({ width: Math.min(20, v) });
        }}
      />
    </span>
  );
}
