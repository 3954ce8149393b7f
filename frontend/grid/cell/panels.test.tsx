// @vitest-environment happy-dom
// The chart-settings panel and the indicator menu with its editors.
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { darkTheme } from "../../chart/themes";
import { addIndicator, createIndicatorIds, type IndicatorInstance } from "../indicators";
import { GridSettingsPanel } from "./GridSettingsPanel";
import { IndicatorMenu } from "./IndicatorMenu";
import { indicatorSwatchColor, patchLineStyle, placeIndicatorMenu } from "./panelEdits";
import type { GridAppearance } from "./plot/appearance";

afterEach(cleanup);

function settings(appearance: GridAppearance | null = null) {
  const onChange = vi.fn();
  const onClose = vi.fn();
  render(
    <div>
      <GridSettingsPanel appearance={appearance} onChange={onChange} onClose={onClose} symbol="ES" />
      <p>outside</p>
    </div>,
  );
  return { onChange, onClose, dialog: screen.getByRole("dialog", { name: "Chart settings: ES" }) };
}

describe("GridSettingsPanel", () => {
  it.each([
    ["the Calm preset", () => fireEvent.click(screen.getByRole("button", { name: "Calm" })), { preset: "calm" }],
    ["Greyscale", () => fireEvent.click(screen.getByRole("checkbox", { name: "Greyscale" })), { mode: "grey" }],
    [
      "a check set back to its default still stores the key",
      () => fireEvent.click(screen.getByRole("checkbox", { name: "Horizontal grid" })),
      { gridH: false },
    ],
    [
      "a colour picker",
      () => fireEvent.change(screen.getByLabelText("Body up color"), { target: { value: "#123456" } }),
      { bodyUp: "#123456" },
    ],
    [
      "the current-price width 0.2 stores 1",
      () => fireEvent.change(screen.getByLabelText("Current price line width"), { target: { value: "0.2" } }),
      { lastPriceWidth: 1 },
    ],
    [
      "the current-price width 9 stores 4",
      () => fireEvent.change(screen.getByLabelText("Current price line width"), { target: { value: "9" } }),
      { lastPriceWidth: 4 },
    ],
    [
      "decimals Auto",
      () => fireEvent.change(screen.getByLabelText("Decimals"), { target: { value: "auto" } }),
      { priceAuto: true },
    ],
    [
      "decimals 3",
      () => fireEvent.change(screen.getByLabelText("Decimals"), { target: { value: "3" } }),
      { priceAuto: false, pricePrecision: 3 },
    ],
    [
      "Custom price colour without a stored one: the preset's up colour",
      () => fireEvent.click(screen.getByRole("button", { name: "Custom" })),
      { lastPriceColor: darkTheme.up },
    ],
    [
      "a dotted current-price line",
      () => fireEvent.click(screen.getByRole("button", { name: "Current price line dotted" })),
      { lastPriceStyle: "dotted" },
    ],
    [
      "future bars rounded",
      () => fireEvent.change(screen.getByLabelText(/Empty bar slots/), { target: { value: "12.6" } }),
      { futureBars: 13 },
    ],
    [
      "the date format",
      () => fireEvent.change(screen.getByLabelText("Date"), { target: { value: "iso" } }),
      { dateFmt: "iso" },
    ],
  ])("%s writes only its key", (_name, act, want) => {
    const { onChange } = settings({ marginTop: 7 });
    act();
    expect(onChange).toHaveBeenLastCalledWith({ marginTop: 7, ...want });
  });

  it("checks are toggle buttons with the checkbox role showing ✓ when on", () => {
    settings({ gridV: false });
    const on = screen.getByRole("checkbox", { name: "Horizontal grid" });
    const off = screen.getByRole("checkbox", { name: "Vertical grid" });
    expect([on.getAttribute("aria-checked"), on.textContent]).toEqual(["true", "✓Horizontal grid"]);
    expect([off.getAttribute("aria-checked"), off.textContent]).toEqual(["false", "Vertical grid"]);
  });

  it("shows a stored 7 decimals outside its list; Auto clears the custom price colour", () => {
    const { onChange } = settings({ pricePrecision: 7, lastPriceColor: "#abcdef" });
    expect((screen.getByLabelText("Decimals") as HTMLSelectElement).value).toBe("7");
    fireEvent.click(screen.getByRole("button", { name: "Auto" }));
    expect(onChange).toHaveBeenLastCalledWith({ pricePrecision: 7 });
  });

  it("closes on Escape, and on a press outside only after the opening press", async () => {
    const { onClose } = settings();
    fireEvent.mouseDown(screen.getByText("outside"));
    expect(onClose).not.toHaveBeenCalled();
    await act(() => new Promise((r) => setTimeout(r, 5)));
    fireEvent.mouseDown(screen.getByText("outside"));
    expect(onClose).toHaveBeenCalledTimes(1);
    fireEvent.keyDown(document, { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});

function Menu({ initial, spy }: { initial: IndicatorInstance[]; spy: (l: IndicatorInstance[]) => void }) {
  const [list, setList] = useState(initial);
  return (
    <div>
      <IndicatorMenu
        instances={list}
        onChange={(l) => {
          spy(l);
          setList(l);
        }}
      />
      <p>outside</p>
    </div>
  );
}

function menu(types: string[]) {
  const ids = createIndicatorIds();
  const initial = types.reduce<IndicatorInstance[]>((l, t) => addIndicator(l, t, ids), []);
  const spy = vi.fn();
  render(<Menu initial={initial} spy={spy} />);
  fireEvent.click(screen.getByRole("button", { name: types.length ? `Indicators, ${types.length} on` : "Indicators" }));
  return { spy, panel: () => screen.getByRole("dialog", { name: "Indicators" }) };
}

describe("IndicatorMenu", () => {
  it("with VWAP, Volume and RSI the Add group lists the other types in table order", () => {
    const { panel } = menu(["vwap", "volume", "rsi"]);
    const adds = within(panel())
      .getAllByRole("button")
      .filter((b) => b.className === "vm-im-add")
      .map((b) => b.querySelector(".vm-im-name")!.textContent);
    expect(adds).toEqual([
      "EMA",
      "SMA",
      "Bollinger Bands",
      "Keltner Channels",
      "Supertrend",
      "Session levels",
      "Volume delta",
      "Cumulative delta (CVD)",
      "Stochastic",
      "MACD",
      "ATR",
    ]);
  });

  it("adding Volume keeps the list; adding RSI opens its settings", () => {
    const { panel } = menu([]);
    expect(within(panel()).getByText("No indicators yet")).toBeTruthy();
    fireEvent.click(within(panel()).getByText("Volume"));
    expect(within(panel()).getByText("Active")).toBeTruthy();
    fireEvent.click(within(panel()).getByText("RSI"));
    expect(within(panel()).getByRole("button", { name: "Back" })).toBeTruthy();
    expect(within(panel()).getByLabelText("Overbought")).toBeTruthy();
  });

  it("an EMA length of 0 is ignored, 6000 stores 5000", () => {
    const { spy, panel } = menu(["ema"]);
    fireEvent.click(within(panel()).getByRole("button", { name: "EMA 9 settings" }));
    const length = within(panel()).getByLabelText("Length");
    fireEvent.change(length, { target: { value: "0" } });
    expect(spy).not.toHaveBeenCalled();
    fireEvent.change(length, { target: { value: "6000" } });
    expect(spy.mock.lastCall![0][0].length).toBe(5000);
  });

  it("unticking every σ band stores an empty list", () => {
    const { spy, panel } = menu(["vwap"]);
    fireEvent.click(within(panel()).getByRole("button", { name: "VWAP settings" }));
    fireEvent.click(within(panel()).getByRole("button", { name: "1σ" }));
    fireEvent.click(within(panel()).getByRole("button", { name: "2σ" }));
    expect(spy.mock.lastCall![0][0].bands).toEqual([]);
  });

  it("level sets: a check per level, a compact style editor while chosen", () => {
    const { spy, panel } = menu(["levels"]);
    fireEvent.click(within(panel()).getByRole("button", { name: "Levels settings" }));
    const ibh = within(panel()).getByRole("checkbox", { name: "IBH" });
    expect(ibh.getAttribute("aria-checked")).toBe("false");
    fireEvent.click(ibh);
    expect(spy.mock.lastCall![0][0].levels).toEqual(["pdh", "pdl", "pdc", "open", "ibh"]);
    expect(within(panel()).getAllByLabelText("Color").length).toBe(5);
  });

  it("removing returns to the list; Escape and outside presses close", () => {
    const { spy, panel } = menu(["rsi"]);
    fireEvent.click(within(panel()).getByRole("button", { name: "RSI 14 settings" }));
    fireEvent.click(within(panel()).getByRole("button", { name: "Remove" }));
    expect(spy.mock.lastCall![0]).toEqual([]);
    expect(within(panel()).getByText("No indicators yet")).toBeTruthy();
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Indicators" }));
    fireEvent.mouseDown(screen.getByText("outside"));
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("swatches follow the Keltner basis and the Stochastic %K styles", () => {
    const keltner = { id: "keltner-1", type: "keltner", color: "#35c5d8" };
    expect(indicatorSwatchColor(keltner, darkTheme)).toBe("#35c5d8");
    expect(
      indicatorSwatchColor({ ...keltner, ...patchLineStyle(keltner, "basis", { color: "#ff0000" }) }, darkTheme),
    ).toBe("#ff0000");
    const stoch = { id: "stoch", type: "stoch", styles: { k: { color: "#00ff00" } } };
    expect(indicatorSwatchColor(stoch, darkTheme)).toBe("#00ff00");
    expect(indicatorSwatchColor({ id: "cvd", type: "cvd" }, darkTheme)).toBe(darkTheme.textMuted);
  });

  it("opens under its button, 8 px inside the window near its edges", () => {
    expect(placeIndicatorMenu({ left: 100, bottom: 30 }, 1200, 900)).toEqual({ left: 100, top: 34 });
    expect(placeIndicatorMenu({ left: 1100, bottom: 700 }, 1200, 900)).toEqual({
      left: 1200 - 268 - 8,
      top: 900 - 460 - 8,
    });
    expect(placeIndicatorMenu({ left: 2, bottom: 2 }, 300, 400)).toEqual({ left: 8, top: 8 });
  });
});
