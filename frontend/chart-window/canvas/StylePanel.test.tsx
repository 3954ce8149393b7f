// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { defaultSetStyle } from "../../chart/profileSets";
import { footprintVolumeStyle, mergeStylePatch, type ProfileStyle } from "../../chart/style";
import { StylePanel, type StylePanelProps } from "./StylePanel";

afterEach(cleanup);

/** The panel over a style that takes its own patches, as a set's owner does. */
function renderPanel(start: ProfileStyle, props: Partial<StylePanelProps> = {}) {
  const seen: { style: ProfileStyle; patches: Partial<ProfileStyle>[] } = { style: start, patches: [] };
  function Owner() {
    const [style, setStyle] = useState(start);
    return (
      <StylePanel
        style={style}
        onChange={(patch) => {
          seen.patches.push(patch);
          setStyle((s) => {
            seen.style = mergeStylePatch(s, patch);
            return seen.style;
          });
        }}
        {...props}
      />
    );
  }
  render(<Owner />);
  return seen;
}

const group = (name: string) => screen.getByRole("group", { name });
const texts = () => document.body.textContent ?? "";

describe("span sets", () => {
  it("offer only what a volume-only composite draws", () => {
    renderPanel(
      { ...defaultSetStyle, showCurrentVol: true, showExpanded: true },
      { spanSet: true, setColor: "#00c853" },
    );
    for (const gone of [
      "Show TPO letters",
      "Letter colors",
      "TPO as blocks",
      "Time-POC coloring",
      "Current-period volume",
      "Data: current-period numbers",
      "Show footprint",
      "Volume style",
      "Time split",
      "Letter gap",
      "Initial balance",
      "Buying tail",
      "Single prints",
    ]) {
      expect(screen.queryByText(gone), gone).toBeNull();
    }
    expect(
      within(group("Markers"))
        .getAllByRole("checkbox")
        .map((c) => c.parentElement!.textContent),
    ).toEqual(["Opening price", "Current / close"]);
    const order = within(group("Order (left to right)"));
    expect(order.getAllByText(/^\d\. /).map((e) => e.textContent)).toEqual(["1. Data numbers", "2. Volume"]);
    // The paint from the set colour applies to span sets too.
    expect(screen.getByRole("button", { name: "Paint from set color" })).toBeTruthy();
  });
});

describe("without sided tick data", () => {
  it("disables the volume and number styles, the time split and the footprint, saying why", () => {
    renderPanel({ ...defaultSetStyle, showData: true }, { tickSided: false, tickData: false });
    for (const name of ["Volume style", "Number style", "Time split"]) {
      for (const b of within(group(name)).getAllByRole("button")) expect(b).toHaveProperty("disabled", true);
    }
    expect(screen.getByRole("checkbox", { name: "Show footprint" })).toHaveProperty("disabled", true);
    expect(screen.getAllByText("Tick data required").length).toBeGreaterThanOrEqual(3);
  });

  it("with sides the same controls are live", () => {
    renderPanel({ ...defaultSetStyle, showData: true });
    expect(within(group("Volume style")).getByRole("button", { name: "Delta" })).toHaveProperty("disabled", false);
    expect(screen.queryByText("Tick data required")).toBeNull();
  });
});

describe("volume columns", () => {
  it("a lone column has no move or remove; with two, removing one keeps the footprint", () => {
    const seen = renderPanel(defaultSetStyle);
    expect(screen.queryByTitle("Remove this volume profile")).toBeNull();
    expect(screen.queryByTitle("Move left on the chart")).toBeNull();
    fireEvent.click(screen.getByRole("checkbox", { name: "Show footprint" }));
    fireEvent.click(screen.getByRole("button", { name: "+ Add volume profile" }));
    expect(seen.style.volumes?.map((c) => c.footprint === true)).toEqual([false, true, false]);
    const second = group("Profile 2");
    expect(within(second).getByTitle("Move right on the chart")).toHaveProperty("disabled", true);
    fireEvent.click(within(group("Profile 1")).getByTitle("Remove this volume profile"));
    expect(seen.style.volumes).toHaveLength(2);
    expect(seen.style.volumes?.[0]).toMatchObject(footprintVolumeStyle);
  });

  it("turning the footprint off drops every footprint column", () => {
    const seen = renderPanel({
      ...defaultSetStyle,
      volumes: [{ ...footprintVolumeStyle }, { width: 1 }, { ...footprintVolumeStyle, split: "30m" }],
    });
    fireEvent.click(screen.getByRole("checkbox", { name: "Show footprint" }));
    expect(seen.style.volumes).toEqual([{ width: 1 }]);
  });

  it('"Numbers only" with the cell numbers off turns them to Total and offers no Off until a layout is chosen', () => {
    const seen = renderPanel({ ...defaultSetStyle, volumes: [{}, { ...footprintVolumeStyle, cellNumbers: "off" }] });
    const fp = within(group("Footprint"));
    expect(fp.getByRole("button", { name: "Off" })).toBeTruthy();
    fireEvent.click(fp.getByRole("button", { name: "Numbers only" }));
    expect(seen.style.volumes?.[1]).toMatchObject({ barsOff: true, cellNumbers: "total" });
    expect(within(group("Cell numbers")).queryByRole("button", { name: "Off" })).toBeNull();
    fireEvent.click(within(group("Bar layout")).getByRole("button", { name: "Stacked" }));
    expect(seen.style.volumes?.[1]).not.toHaveProperty("barsOff");
    expect(within(group("Cell numbers")).getByRole("button", { name: "Off" })).toBeTruthy();
  });

  it("typed imbalance boxes store their kept values", () => {
    const seen = renderPanel({ ...defaultSetStyle, volumes: [{}, { ...footprintVolumeStyle }] });
    const ratio = screen.getByRole("spinbutton", { name: "Ratio %" });
    for (const [typed, stored] of [
      ["50", 100],
      ["2000", 1000],
      ["", 300],
    ] as const) {
      fireEvent.change(ratio, { target: { value: typed } });
      expect(seen.style.volumes?.[1].imbalanceRatioPct).toBe(stored);
    }
    fireEvent.change(screen.getByRole("spinbutton", { name: "Min volume" }), { target: { value: "" } });
    expect(seen.style.volumes?.[1].imbalanceFloor).toBe(0);
  });
});

describe("tier editor", () => {
  it("typing 80 into Top % beside a bottom of 30 stores 70 and shows a mid of 0 %", () => {
    const seen = renderPanel(defaultSetStyle);
    const tiers = group("Profile 1");
    const top = within(tiers).getByRole("spinbutton", { name: "Top %" });
    fireEvent.change(top, { target: { value: "80" } });
    expect(seen.patches.at(-1)).toEqual({ volumes: [expect.objectContaining({ tierTopPct: 70 })] });
    expect(within(tiers).getByText("Mid 0%")).toBeTruthy();
    fireEvent.blur(top);
    expect((top as HTMLInputElement).value).toBe("70");
  });
});

describe("paint", () => {
  it("paint then undo puts back every colour and the columns; a second paint waits for the undo", () => {
    const start = { ...defaultSetStyle, cLetter: "#abcdef" };
    const seen = renderPanel(start, { setColor: "#3a86ff" });
    fireEvent.click(screen.getByRole("button", { name: "Paint from set color" }));
    expect(seen.style.vaEdgeColor).toBe("#3a86ff");
    expect(screen.queryByRole("button", { name: "Paint from set color" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Undo paint" }));
    expect(seen.style).toEqual(start);
  });

  it("a letter colour resets to the theme's", () => {
    const seen = renderPanel(
      { ...defaultSetStyle, cLetter: "#abcdef" },
      { letterDefaults: { letter: "#eeeeee", single: "#ff0", out: "#777" } },
    );
    fireEvent.click(screen.getByRole("button", { name: "Reset to theme" }));
    expect(seen.style).not.toHaveProperty("cLetter");
    expect(screen.queryByRole("button", { name: "Reset to theme" })).toBeNull();
  });
});

describe("sliders", () => {
  it("write at most once per frame, the last value of the frame", () => {
    const frames: FrameRequestCallback[] = [];
    const raf = window.requestAnimationFrame;
    window.requestAnimationFrame = (cb) => frames.push(cb);
    try {
      const seen = renderPanel(defaultSetStyle);
      const gamma = within(group("Profile 1")).getByRole("slider", { name: "Vol gamma" });
      for (const v of ["0.3", "0.35", "0.4"]) fireEvent.change(gamma, { target: { value: v } });
      expect(seen.patches).toHaveLength(0);
      expect(frames).toHaveLength(1);
      act(() => frames.shift()!(0));
      expect(seen.patches).toHaveLength(1);
      expect(seen.style.volumes?.[0].gamma).toBe(0.4);
    } finally {
      window.requestAnimationFrame = raf;
    }
    expect(texts()).toContain("0.40");
  });
});
