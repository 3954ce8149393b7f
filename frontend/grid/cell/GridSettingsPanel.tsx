import { Fragment, useEffect, useRef, type ReactNode } from "react";
import {
  gridThemePresets,
  presetOf,
  shownGridColor,
  type GridAppearance,
  type GridAppearanceKey,
  type LinePattern,
  gridColorKeys,
} from "./plot/appearance";
import { colorInputValue, patternGlyphs } from "./panelEdits";
import "./gridPanels.css";

export interface GridSettingsPanelProps {
  appearance: GridAppearance | null | undefined;
  onChange: (next: GridAppearance) => void;
  onClose: () => void;
  symbol: string;
}

type ColorKey = (typeof gridColorKeys)[number];

function Check({ label, on, onToggle }: { label: string; on: boolean; onToggle: () => void }) {
  return (
    <button type="button" role="checkbox" aria-checked={on} className="vm-gp-check" onClick={onToggle}>
      <span className="vm-gp-box" aria-hidden="true">
        {on ? "✓" : ""}
      </span>
      {label}
    </button>
  );
}

function Segmented<T extends string>({
  options,
  value,
  onPick,
  label,
}: {
  options: readonly { value: T; text: string; title?: string; name?: string }[];
  value: T;
  onPick: (v: T) => void;
  label: string;
}) {
  return (
    <span className="vm-gp-seg" role="group" aria-label={label}>
      {options.map((o) => (
        <button
          key={o.value}
          type="button"
          aria-pressed={o.value === value}
          aria-label={o.name}
          title={o.title}
          onClick={() => onPick(o.value)}
        >
          {o.text}
        </button>
      ))}
    </span>
  );
}

function Row({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="vm-gp-row">
      <span className="vm-gp-label">{label}</span>
      <span className="vm-gp-controls">{children}</span>
    </div>
  );
}

const patterns: LinePattern[] = ["solid", "dashed", "dotted"];

/** The editor of one cell's look; every control stores only its own key (or keys). */
export function GridSettingsPanel({ appearance, onChange, onClose, symbol }: GridSettingsPanelProps) {
  const a: GridAppearance = appearance ?? {};
  const panelRef = useRef<HTMLDivElement>(null);
  const set = (patch: Partial<GridAppearance>) => onChange({ ...a, ...patch });
  const flag = (key: GridAppearanceKey, fallback: boolean) =>
    typeof a[key] === "boolean" ? (a[key] as boolean) : fallback;
  const toggle = (key: GridAppearanceKey, fallback: boolean) => set({ [key]: !flag(key, fallback) });

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") {
        e.preventDefault();
        onClose();
      }
    };
    const onPress = (e: MouseEvent) => {
      if (!(e.target instanceof Node && panelRef.current?.contains(e.target))) onClose();
    };
    document.addEventListener("keydown", onKey);
    // The press that opened the panel is still on its way: listen only after it.
    const timer = window.setTimeout(() => document.addEventListener("mousedown", onPress), 0);
    return () => {
      window.clearTimeout(timer);
      document.removeEventListener("keydown", onKey);
      document.removeEventListener("mousedown", onPress);
    };
  }, [onClose]);

  useEffect(() => {
    panelRef.current?.querySelector<HTMLElement>("button, input, select")?.focus();
  }, []);

  const picker = (key: ColorKey, title: string) => (
    <input
      type="color"
      className="vm-gp-color"
      title={title}
      aria-label={title}
      value={colorInputValue(shownGridColor(a, key))}
      onChange={(e) => set({ [key]: e.target.value })}
    />
  );
  const number = (
    key: GridAppearanceKey,
    title: string,
    lo: number,
    hi: number,
    step: number,
    fallback: number,
    shown: number,
    read: (v: number) => number = (v) => v,
  ) => (
    <input
      type="number"
      className="vm-gp-number"
      title={title}
      aria-label={title}
      min={lo}
      max={hi}
      step={step}
      value={shown}
      onChange={(e) => {
        const v = Number(e.target.value);
        const ok = e.target.value.trim() !== "" && Number.isFinite(v);
        set({ [key]: ok ? Math.min(hi, Math.max(lo, read(v))) : fallback });
      }}
    />
  );
  const patternButtons = (key: "crosshairDash" | "lastPriceStyle", name: (p: LinePattern) => string | undefined) => (
    <Segmented
      label={key === "crosshairDash" ? "Crosshair pattern" : "Current price line style"}
      options={patterns.map((p) => ({ value: p, text: patternGlyphs[p], title: p, name: name(p) }))}
      value={(a[key] as LinePattern | undefined) ?? "dashed"}
      onPick={(p) => set({ [key]: p })}
    />
  );
  // One switch on its own row (with the controls that belong to it).
  const checkRow = (label: string, key: GridAppearanceKey, fallback: boolean, extra?: ReactNode) => (
    <Row label="">
      <Check label={label} on={flag(key, fallback)} onToggle={() => toggle(key, fallback)} />
      {extra}
    </Row>
  );
  // One part of the candle: its switch and its up and down colours.
  const candlePart = (label: string, key: GridAppearanceKey, part: string, up: ColorKey, down: ColorKey) => (
    <Fragment key={label}>
      <Check label={label} on={flag(key, true)} onToggle={() => toggle(key, true)} />
      {picker(up, `${part} up color`)}
      {picker(down, `${part} down color`)}
    </Fragment>
  );
  const precisionShown = a.priceAuto === true ? "auto" : String(a.pricePrecision ?? 2);
  const custom = typeof a.lastPriceColor === "string";
  const watermarkOn = flag("watermark", false);
  const preset = presetOf(a);

  return (
    <div ref={panelRef} role="dialog" aria-label={`Chart settings: ${symbol}`} className="vm-gp-panel vm-gp-settings">
      <div className="vm-gp-head">
        <span className="vm-gp-title">Chart settings</span>
        <span className="vm-gp-symbol">{symbol}</span>
        <button type="button" className="vm-gp-x" title="Close" aria-label="Close" onClick={onClose}>
          ×
        </button>
      </div>
      <div className="vm-gp-body">
        <section aria-label="Theme">
          <h3>Theme</h3>
          <Row label="Preset">
            <Segmented
              label="Preset"
              options={gridThemePresets.map((p) => ({ value: p.id, text: p.label }))}
              value={preset}
              onPick={(p) => set({ preset: p })}
            />
          </Row>
          <Row label="">
            <Check
              label="Greyscale"
              on={a.mode === "grey"}
              onToggle={() => set({ mode: a.mode === "grey" ? "normal" : "grey" })}
            />
          </Row>
        </section>
        <section aria-label="Canvas">
          <h3>Canvas</h3>
          <Row label="Background">
            <Segmented
              label="Background"
              options={[
                { value: "solid", text: "Solid" },
                { value: "gradient", text: "Gradient" },
              ]}
              value={a.bgType ?? "solid"}
              onPick={(v) => set({ bgType: v })}
            />
            {picker("bgColor", "Background color")}
            {a.bgType === "gradient" ? picker("bgColor2", "Gradient stop 2") : null}
          </Row>
          {checkRow("Horizontal grid", "gridH", true, picker("gridHColor", "Grid color"))}
          {checkRow("Vertical grid", "gridV", true, picker("gridVColor", "Grid color"))}
          <Row label="Crosshair">
            {picker("crosshairColor", "Crosshair color")}
            {patternButtons("crosshairDash", () => undefined)}
          </Row>
        </section>
        <section aria-label="Candles">
          <h3>Candles</h3>
          {checkRow("Color by previous close", "candleByPrevClose", false)}
          <div className="vm-gp-grid">
            <span />
            <span className="vm-gp-colhead">Up</span>
            <span className="vm-gp-colhead">Down</span>
            {candlePart("Body", "candleBody", "Body", "bodyUp", "bodyDown")}
            {candlePart("Borders", "candleBorders", "Border", "borderUp", "borderDown")}
            {candlePart("Wick", "candleWick", "Wick", "wickUp", "wickDown")}
          </div>
        </section>
        <section aria-label="Scale">
          <h3>Scale</h3>
          <Row label="Price axis">
            <Segmented
              label="Price axis"
              options={[
                { value: "linear", text: "Linear" },
                { value: "log", text: "Log" },
              ]}
              value={a.scaleLog === true ? "log" : "linear"}
              onPick={(v) => set({ scaleLog: v === "log" })}
            />
          </Row>
          <Row label="Decimals">
            <select
              className="vm-gp-select"
              aria-label="Decimals"
              value={precisionShown}
              onChange={(e) =>
                e.target.value === "auto"
                  ? set({ priceAuto: true })
                  : set({ priceAuto: false, pricePrecision: Number(e.target.value) })
              }
            >
              <option value="auto">Auto</option>
              {[0, 1, 2, 3, 4, 5, 6].map((n) => (
                <option key={n} value={String(n)}>
                  {n}
                </option>
              ))}
              {precisionShown === "7" || precisionShown === "8" ? (
                <option value={precisionShown} disabled>
                  {precisionShown}
                </option>
              ) : null}
            </select>
          </Row>
          <Row label="">
            <Check
              label="Current price line"
              on={flag("lastPriceLine", true)}
              onToggle={() => toggle("lastPriceLine", true)}
            />
            <Segmented
              label="Current price line color"
              options={[
                { value: "auto", text: "Auto", title: "Follow candle direction" },
                { value: "custom", text: "Custom", title: "Custom color" },
              ]}
              value={custom ? "custom" : "auto"}
              onPick={(v) => {
                if (v === "auto") {
                  const next: Record<string, unknown> = { ...a };
                  delete next.lastPriceColor;
                  onChange(next as GridAppearance);
                } else set({ lastPriceColor: shownGridColor(a, "lastPriceColor") });
              }}
            />
            {custom ? picker("lastPriceColor", "Current price line color") : null}
          </Row>
          <Row label="Width">
            {number("lastPriceWidth", "Current price line width", 1, 4, 0.5, 1, a.lastPriceWidth ?? 1)}
            <span className="vm-gp-unit">px</span>
          </Row>
          <Row label="Style">{patternButtons("lastPriceStyle", (p) => `Current price line ${p}`)}</Row>
          <Row label="Placement">
            <Segmented
              label="Placement"
              options={[
                { value: "right", text: "Right" },
                { value: "left", text: "Left" },
              ]}
              value={a.axisSide ?? "right"}
              onPick={(v) => set({ axisSide: v })}
            />
          </Row>
        </section>
        <section aria-label="Status line">
          <h3>Status line</h3>
          {checkRow("Chart info", "showLegend", true)}
          {checkRow("Indicator names", "showIndicatorTags", true)}
          {checkRow("OHLC values on hover", "showOhlc", true)}
          {checkRow(
            "Symbol watermark",
            "watermark",
            false,
            watermarkOn ? (
              <>
                {number("watermarkOpacity", "Watermark opacity (%)", 0, 50, 1, 8, a.watermarkOpacity ?? 8)}
                <span className="vm-gp-unit">%</span>
              </>
            ) : null,
          )}
        </section>
        <section aria-label="Margins & time">
          <h3>Margins &amp; time</h3>
          <Row label="Top / bottom %">
            {number("marginTop", "Headroom above price (%)", 0, 40, 1, 0, a.marginTop ?? 4)}
            {number("marginBottom", "Headroom below price (%)", 0, 40, 1, 0, a.marginBottom ?? 4)}
          </Row>
          <Row label="Future bars">
            {number(
              "futureBars",
              "Empty bar slots reserved right of the last bar, for drawings anchored in the future",
              0,
              200,
              1,
              0,
              a.futureBars ?? 0,
              Math.round,
            )}
          </Row>
          <Row label="Clock">
            <Segmented
              label="Clock"
              options={[
                { value: "24h", text: "24h" },
                { value: "12h", text: "12h" },
              ]}
              value={a.clock ?? "24h"}
              onPick={(v) => set({ clock: v })}
            />
          </Row>
          <Row label="Date">
            <select
              className="vm-gp-select"
              aria-label="Date"
              value={a.dateFmt ?? "mdy"}
              onChange={(e) => set({ dateFmt: e.target.value as GridAppearance["dateFmt"] })}
            >
              <option value="mdy">Jul 24</option>
              <option value="dmy">24 Jul</option>
              <option value="iso">07-24</option>
            </select>
          </Row>
        </section>
      </div>
    </div>
  );
}
