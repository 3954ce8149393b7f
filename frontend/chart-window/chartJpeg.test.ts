// @vitest-environment jsdom
import { captureChartJpeg, snapshotSize, topChartCanvas } from "./chartJpeg";

describe("snapshotSize", () => {
  it.each([
    [3200, 1000, 1600, 500],
    [1000, 1600, 1000, 1600],
    [5000, 1, 1600, 1],
    [1000.4, 20.6, 1000, 21],
    [0, 500, 0, 0],
    [500, -1, 0, 0],
    [NaN, 500, 0, 0],
    [Infinity, 500, 0, 0],
  ])("%s × %s -> %s × %s", (w, h, width, height) => expect(snapshotSize(w, h)).toEqual({ width, height }));
});

/** A stand-in for the new canvas the capture draws on, recording what it is asked. */
function fakeCanvas(opts: { context?: boolean; blob?: Blob | null } = {}) {
  const calls: unknown[][] = [];
  const ctx = {
    set imageSmoothingEnabled(v: boolean) {
      calls.push(["smoothing", v]);
    },
    set imageSmoothingQuality(v: string) {
      calls.push(["quality", v]);
    },
    set fillStyle(v: string) {
      calls.push(["fill", v]);
    },
    fillRect: (...a: number[]) => calls.push(["fillRect", ...a]),
    drawImage: (_: unknown, ...a: number[]) => calls.push(["drawImage", ...a]),
  };
  const canvas = {
    width: 0,
    height: 0,
    getContext: () => (opts.context === false ? null : ctx),
    toBlob: (cb: (b: Blob | null) => void, type: string, q: number) => {
      calls.push(["toBlob", type, q]);
      cb(opts.blob === undefined ? new Blob(["jpeg"], { type }) : opts.blob);
    },
  };
  return { canvas, calls };
}

describe("captureChartJpeg", () => {
  const source = (width: number, height: number) => ({ width, height }) as HTMLCanvasElement;
  afterEach(() => vi.restoreAllMocks());

  it("fills the background, draws the chart scaled into 1600 and encodes JPEG at 0.8", async () => {
    const { canvas, calls } = fakeCanvas();
    vi.spyOn(document, "createElement").mockReturnValue(canvas as never);
    const blob = await captureChartJpeg(source(3200, 1000), "#0a0e17");
    expect(blob.type).toBe("image/jpeg");
    expect([canvas.width, canvas.height]).toEqual([1600, 500]);
    expect(calls).toEqual([
      ["smoothing", true],
      ["quality", "high"],
      ["fill", "#0a0e17"],
      ["fillRect", 0, 0, 1600, 500],
      ["drawImage", 0, 0, 1600, 500],
      ["toBlob", "image/jpeg", 0.8],
    ]);
  });

  it.each([
    ["a canvas without size", source(0, 400), {}, "Chart canvas has no size"],
    ["no 2D context", source(800, 400), { context: false }, "Cannot get a 2D context for the snapshot"],
    ["an encoder that gives nothing", source(800, 400), { blob: null }, "Could not encode the snapshot"],
  ])("%s fails with its sentence", async (_, src, opts, text) => {
    vi.spyOn(document, "createElement").mockReturnValue(fakeCanvas(opts).canvas as never);
    await expect(captureChartJpeg(src)).rejects.toThrow(text);
  });

  it("takes the last canvas of the chart's area as the top-most", () => {
    const area = document.createElement("section");
    area.innerHTML = "<div><canvas id='a'></canvas></div><canvas id='b'></canvas>";
    expect(topChartCanvas(area)?.id).toBe("b");
    expect(topChartCanvas(document.createElement("div"))).toBeNull();
    expect(topChartCanvas(null)).toBeNull();
  });
});
