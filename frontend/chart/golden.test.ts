// Golden pictures of the TPO chart, painted on a Node canvas and compared with
// pixelmatch against the PNGs in chart/golden/: the multi-day view with its
// overlays, a footprint day with imbalances, footer and CVD, and the light mode.
// A control case paints a picture that must differ, so a comparison that cannot
// fail would show. `VM_UPDATE_GOLDEN=1 npx vitest run chart/golden.test.ts`
// writes the pictures again (look at them before committing).

import { loadImage } from "@napi-rs/canvas";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import pixelmatch from "pixelmatch";
import { describe, expect, it } from "vitest";
import type { LevelLine } from "../analytics/levelLines";
import { createMultiView, type MultiViewPrefs } from "../chart-window/testing/multiView";
import { allOffPrefs } from "../chart-window/prefs/chartPrefs";
import { sampleDataset } from "./chartDefaults";
import type { ProfileGroup } from "./layout";
import { FillTextPainter } from "./paint/text";
import { defaultDisplayOptions, defaultVolumeStyle, footprintVolumeStyle, profileStyleDefaults } from "./style";
import { minuteData, minuteProfile } from "./testing/footprintData";
import { testFonts, testSurface } from "./testing/nodeCanvas";
import { adaptColor, darkTheme } from "./themes";
import { TpoView, type TpoViewInputs } from "./tpoView";

const W = 1000;
const H = 560;
const NOW = Date.UTC(2026, 5, 18, 19, 0);
const dir = join(__dirname, "golden");
const fonts = testFonts();
const update = process.env.VM_UPDATE_GOLDEN === "1";
const dataset = sampleDataset(42, NOW);

function paint(inputs: TpoViewInputs, label: string): Buffer {
  const s = testSurface(W, H);
  new TpoView(new FillTextPainter(), {
    camKey: "golden",
    chartLabel: label,
    memory: { cameras: new Map(), anchors: new Map() },
  }).paint(s.ctx, { ...inputs, fonts }, { width: W, height: H, dpr: 1 }, NOW);
  return s.png();
}

function multiInputs(chartMode: string): TpoViewInputs {
  const mv = createMultiView()({ ...(allOffPrefs as unknown as MultiViewPrefs), chartMode }, dataset);
  const last = mv.groups[mv.groups.length - 1];
  const today = last.cols[0].profile;
  const dates = mv.groups.slice(-4, -1).map((g) => g.date!);
  const refs: LevelLine[] = [
    { id: "auto:poc", price: today.poc, label: "pPOC", color: "#35c5d8", style: "dashed", source: "auto", kind: "poc" },
    {
      id: "m:1",
      price: today.rangeHigh,
      label: "High",
      color: "#e8b04b",
      style: "solid",
      source: "manual",
      kind: "custom",
    },
  ];
  const firstOfFive = mv.groups[mv.groups.length - 5].cols[0].profile;
  return {
    groups: mv.groups,
    // The window adapts every colour it hands the chart to the chart mode, the axis numbers' too.
    options: { ...mv.options, priceAxisColor: adaptColor(mv.options.priceAxisColor ?? mv.theme.textMuted, chartMode) },
    theme: mv.theme,
    currentPrice: today.close,
    references: refs,
    zones: [{ top: today.vah, bottom: today.val, color: "#3a86ff" }],
    virginRays: [
      { price: firstOfFive.poc, originProfile: firstOfFive, color: "#ff8c42", label: "nVPOC 6/12", dash: "dashed" },
    ],
    balanceOverlay: [
      {
        dates,
        valueLow: today.val - 6,
        valueHigh: today.vah + 6,
        priceLow: today.rangeLow - 10,
        priceHigh: today.rangeHigh + 10,
        active: true,
        closedRank: 0,
        topTestDates: [dates[1]],
      },
    ],
    rollMarks: [{ date: last.date!, label: "Roll to M26" }],
    levelDrawings: [
      { id: "d:1", tool: "hline", points: [{ xf: 0, price: today.rangeLow }], color: "#e8b04b", text: "Low" },
    ],
    cumulative: {
      levels: today.levels.map((l) => ({ price: l.price, volume: l.volume, inVA: l.inValueArea })),
      maxVolume: Math.max(...today.levels.map((l) => l.volume)),
      priceStep: 0.5,
      dock: "right",
      nearColor: "#5b8def",
      farColor: "#1d2c4a",
      widthPct: 0.12,
      opacity: 0.6,
      vaShow: true,
      vah: today.vah,
      val: today.val,
      vaColor: "#7aa2ff",
    },
  };
}

function footprintInputs(): TpoViewInputs {
  const T = Date.UTC(2026, 5, 16, 13, 30);
  const days = [0, 1].map((d) => minuteProfile(minuteData(T + d * 86_400_000, 390, 11 + d), { periodMinutes: 30 }));
  const style = {
    ...profileStyleDefaults,
    showValueArea: true,
    showPoc: true,
    volumes: [defaultVolumeStyle, { ...footprintVolumeStyle, split: "30m" as const, footerOn: true }],
  };
  const groups: ProfileGroup[] = days.map((profile, i) => ({
    label: `Jun ${16 + i}`,
    date: `6/${16 + i}/26`,
    composite: false,
    cols: [{ profile, style, setId: "rth", color: "#3a86ff" }],
  }));
  return {
    groups,
    options: { ...defaultDisplayOptions, tierVolume: true },
    theme: darkTheme,
    frameDay: "6/17/26",
    cvdView: { pos: "#00c853", neg: "#ff1744", width: 1.5, height: 46, opacity: 0.9 },
  };
}

const cases: [string, () => TpoViewInputs][] = [
  ["multi-view", () => multiInputs("dark")],
  ["footprint-day", footprintInputs],
  ["light-mode", () => multiInputs("light")],
];

async function pixels(png: Buffer): Promise<Uint8ClampedArray> {
  const img = await loadImage(png);
  const s = testSurface(img.width, img.height);
  (s.ctx as unknown as { drawImage(i: unknown, x: number, y: number): void }).drawImage(img, 0, 0);
  const ctx = s.ctx as unknown as {
    getImageData(x: number, y: number, w: number, h: number): { data: Uint8ClampedArray };
  };
  return ctx.getImageData(0, 0, img.width, img.height).data;
}

/** Pixels that differ beyond antialiasing, as a share of the picture. */
async function difference(a: Buffer, b: Buffer): Promise<number> {
  const pa = await pixels(a);
  const pb = await pixels(b);
  if (pa.length !== pb.length) return 1;
  return pixelmatch(pa, pb, undefined, W, H, { threshold: 0.1 }) / (W * H);
}

describe("golden pictures of the TPO chart", () => {
  it.each(cases)("%s matches its picture", async (name, inputs) => {
    const file = join(dir, `${name}.png`);
    const png = paint(inputs(), name);
    if (update || !existsSync(file)) {
      mkdirSync(dir, { recursive: true });
      writeFileSync(file, png);
      if (!update) throw new Error(`${name}.png was missing and has been written; look at it and commit it`);
    }
    expect(await difference(png, readFileSync(file))).toBeLessThan(0.0005);
  });

  it("control: the multi view with the price line moved does not match its picture", async () => {
    const inputs = multiInputs("dark");
    const moved = paint({ ...inputs, currentPrice: inputs.currentPrice! + 3 }, "control");
    expect(await difference(moved, readFileSync(join(dir, "multi-view.png")))).toBeGreaterThan(0.0005);
  });
});
