import { createCanvas, loadImage, type Canvas, type Image } from "@napi-rs/canvas";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { beforeAll, describe, expect, it } from "vitest";
import {
  applyWatermarkWith,
  meanLuminance,
  placeWatermark,
  watermarkMetrics,
  watermarkText,
  type WatermarkCanvas,
  type WatermarkEnv,
} from "./watermark";

type NodeCanvas = Canvas & WatermarkCanvas;
let logos: { white: Image; black: Image };

beforeAll(async () => {
  const pub = join(__dirname, "..", "public");
  logos = {
    white: await loadImage(readFileSync(join(pub, "vm-logo-mark-white.png"))),
    black: await loadImage(readFileSync(join(pub, "vm-logo-mark-black.png"))),
  };
});

function picture(w: number, h: number, color: string): NodeCanvas {
  const c = createCanvas(w, h);
  const ctx = c.getContext("2d");
  ctx.fillStyle = color;
  ctx.fillRect(0, 0, w, h);
  return c as unknown as NodeCanvas;
}

/** A Node environment that records which mark was asked for and the text's colour. */
function env(opts: { logos?: boolean; unreadable?: boolean; noContext?: boolean } = {}) {
  const seen = { mark: null as string | null, text: null as { fill: unknown; x: number; y: number } | null };
  const e: WatermarkEnv<NodeCanvas> = {
    createCanvas: (w, h) => {
      const c = createCanvas(w, h) as unknown as NodeCanvas;
      const ctx = c.getContext("2d") as unknown as Record<string, unknown>;
      const real = c.getContext.bind(c);
      (c as unknown as { getContext: unknown }).getContext = () =>
        opts.noContext
          ? null
          : new Proxy(ctx, {
              get(t, k) {
                if (k === "getImageData" && opts.unreadable)
                  return () => {
                    throw new Error("tainted");
                  };
                if (k === "fillText")
                  return (text: string, x: number, y: number) => {
                    seen.text = { fill: t.fillStyle, x, y };
                    (t.fillText as (...a: unknown[]) => void).call(t, text, x, y);
                  };
                const v = t[k as string];
                return typeof v === "function" ? (v as (...a: unknown[]) => unknown).bind(t) : v;
              },
              set(t, k, v) {
                t[k as string] = v;
                return true;
              },
            });
      void real;
      return c;
    },
    logo: (color) => {
      seen.mark = color;
      return opts.logos === false ? null : logos[color];
    },
  };
  return { e, seen };
}

describe("watermark sizes and place", () => {
  it.each([
    [300, 200, 11],
    [1600, 900, 20],
    [4000, 3000, 40],
  ])("%i x %i uses font %i", (w, h, font) => {
    expect(watermarkMetrics(w, h).font).toBe(font);
  });

  it("sizes the mark, padding and gap from the font, and puts the stamp bottom right", () => {
    const m = watermarkMetrics(1600, 900);
    expect(m).toEqual({ font: 20, markHeight: 32, padding: 18, gap: 11 });
    const p = placeWatermark(1600, 900, 200.2, m);
    expect(p.markWidth).toBe(Math.round((32 * 1027) / 2914));
    expect(p.x).toBe(1600 - 18 - (p.markWidth + 11 + 201));
    expect(p.y).toBe(900 - 18 - 32);
    expect(p.baseline).toBe(Math.round(p.y + 16 + 7));
    expect(p.box).toEqual({ x: p.x, y: p.y, w: 1600 - 18 - p.x, h: 32 });
  });

  it("starts the mark at the padding on a picture too narrow for the stamp", () => {
    const m = watermarkMetrics(120, 400);
    expect(placeWatermark(120, 400, 300, m).x).toBe(m.padding);
  });

  it("reads brightness as the mean linear luminance", () => {
    expect(meanLuminance([255, 255, 255, 255, 0, 0, 0, 255])).toBeCloseTo(0.5);
    expect(meanLuminance([])).toBe(0);
  });
});

describe("applyWatermarkWith", () => {
  it("stamps a copy of a dark chart with the light text and the white mark, leaving the chart alone", () => {
    const chart = picture(800, 500, "#000000");
    const { e, seen } = env();
    const out = applyWatermarkWith(chart, false, e);
    expect(out).not.toBe(chart);
    expect(seen.mark).toBe("white");
    expect(seen.text?.fill).toMatch(/236/);
    const before = chart.getContext("2d").getImageData(0, 0, 800, 500).data;
    expect(before.every((v, i) => (i % 4 === 3 ? v === 255 : v === 0))).toBe(true);
    const stamped = out.getContext("2d")!.getImageData(600, 440, 190, 50).data;
    expect(Array.from(stamped).some((v, i) => i % 4 !== 3 && v > 100)).toBe(true);
  });

  it("gives a white chart (light mode) the dark text and the black mark", () => {
    const { e, seen } = env();
    applyWatermarkWith(picture(800, 500, "#ffffff"), true, e);
    expect(seen.mark).toBe("black");
    expect(String(seen.text?.fill)).toMatch(/^rgba\(24, ?30, ?40/);
  });

  it("counts unreadable pixels as dark", () => {
    const { e, seen } = env({ unreadable: true });
    const out = applyWatermarkWith(picture(800, 500, "#ffffff"), false, e);
    expect(seen.mark).toBe("white");
    expect(out.width).toBe(800);
  });

  it("stamps the text without a mark when the logo is missing", () => {
    const { e, seen } = env({ logos: false });
    const out = applyWatermarkWith(picture(800, 500, "#000000"), true, e);
    expect(seen.text).not.toBeNull();
    expect(out.getContext("2d")).not.toBeNull();
  });

  it("hands back the picture unstamped without a 2D context, and a picture of zero size as it is", () => {
    const chart = picture(800, 500, "#000000");
    expect(applyWatermarkWith(chart, false, env({ noContext: true }).e)).toBe(chart);
    const empty = { width: 0, height: 200, getContext: () => null } as unknown as NodeCanvas;
    expect(applyWatermarkWith(empty, false, env().e)).toBe(empty);
  });

  it("writes the product's text, or the sample's", () => {
    expect(watermarkText(false)).toBe("Vellamont · Tolvane Traders");
    expect(watermarkText(true)).toBe("Sample data · Vellamont");
  });
});
