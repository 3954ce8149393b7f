// The simple painter of a chart without day groups: the profiles side by side in
// columns of equal width over one price range, with a price grid, zones, level
// lines and an optional composite at the right.

import type { Profile } from "../../analytics/profile";
import { formatPrice } from "../../market/format";
import { axisScaleFor, plotMargins } from "../layout";
import { tierCuts, volumeTierColor, type DisplayOptions } from "../style";
import type { ChartTheme } from "../themes";
import type { ChartFonts, PaintContext } from "./context";
import { priceLabelChars } from "./axes";
import { half, strokeLine } from "./frame";
import type { LevelLine, PriceZone } from "./overlays";
import { profileStats } from "./profileStats";

export interface EqualWidthInput {
  readonly ctx: PaintContext;
  readonly profiles: readonly Profile[];
  readonly composite?: Profile;
  readonly options: DisplayOptions;
  readonly width: number;
  readonly height: number;
  readonly theme: ChartTheme;
  readonly fonts: ChartFonts;
  readonly levelLines?: readonly LevelLine[];
  readonly zones?: readonly PriceZone[];
  readonly viewMin?: number;
  readonly viewMax?: number;
}

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

export function paintEqualWidthProfiles(input: EqualWidthInput): void {
  const { ctx, profiles, composite, options, width, height, theme, fonts } = input;
  ctx.fillStyle = theme.bg;
  ctx.fillRect(0, 0, width, height);
  if (profiles.length === 0) return;
  const all = composite ? [...profiles, composite] : profiles;
  let top = input.viewMax ?? -Infinity;
  let bottom = input.viewMin ?? Infinity;
  if (input.viewMax === undefined) for (const p of all) if (p.rangeHigh > top) top = p.rangeHigh;
  if (input.viewMin === undefined) for (const p of all) if (p.rangeLow < bottom) bottom = p.rangeLow;
  if (!Number.isFinite(top) || !Number.isFinite(bottom) || top <= bottom) return;

  const first = profiles[0].config;
  const margins = plotMargins(undefined);
  const chars = priceLabelChars(top, first.pricePrecision);
  const axis = axisScaleFor(1, chars, margins.axisW, options.priceAxisScale);
  const left = margins.left;
  const right = width - axis.width;
  const plotTop = margins.top;
  const plotBottom = height - margins.bottom;
  const H = plotBottom - plotTop;
  const W = right - left;
  const tick = first.tickSize > 0 ? first.tickSize : 0.25;
  const rowH = H / ((top - bottom) / tick + 1);
  const y = (p: number) => plotTop + ((top - p) / (top - bottom)) * H;

  // Columns
  const n = all.length;
  const w = (W - 8 * (n - 1)) / (profiles.length + (composite ? 1.6 : 0));

  // Price grid
  const spacing = (options.priceAxisDense ? 14 : 34) * axis.k;
  const steps = clamp(Math.floor(H / spacing), 3, 12);
  ctx.font = `${axis.font}px ${fonts.mono}`;
  ctx.textAlign = "left";
  ctx.textBaseline = "middle";
  for (let i = 0; i <= steps; i++) {
    const price = bottom + ((top - bottom) * i) / steps;
    const gy = half(y(price));
    strokeLine(ctx, left, gy, right, gy, theme.grid, 1);
    ctx.fillStyle = options.priceAxisColor ?? theme.textMuted;
    ctx.fillText(formatPrice(price, first.pricePrecision), right + 8, y(price));
  }

  // Zones
  for (const z of input.zones ?? []) {
    ctx.globalAlpha = 0.12;
    ctx.fillStyle = z.color;
    const y0 = y(Math.max(z.top, z.bottom));
    ctx.fillRect(left, y0, W, Math.abs(y(Math.min(z.top, z.bottom)) - y0));
    ctx.globalAlpha = 1;
  }

  const colX: number[] = [];
  let x = left;
  all.forEach((profile, i) => {
    const isComposite = composite !== undefined && i === n - 1;
    const cw = isComposite ? 1.6 * w : w;
    colX.push(x);
    paintEqualColumn(input, profile, isComposite, x, cw, y, rowH, plotTop, plotBottom, top, bottom);
    x += cw + 8;
  });

  // Level lines
  const s = (options.refTextSize ?? 12) / 12;
  const lines = (input.levelLines ?? [])
    .filter((l) => Number.isFinite(l.price) && l.price <= top && l.price >= bottom)
    .map((l) => ({ l, y: y(l.price) }))
    .sort((a, b) => a.y - b.y);
  let lastLabel = -Infinity;
  ctx.font = `${9 * s}px ${fonts.sans}`;
  ctx.textAlign = "left";
  for (const { l, y: ly } of lines) {
    const startX = l.startCol !== undefined && colX[l.startCol] !== undefined ? colX[l.startCol] : left;
    strokeLine(ctx, startX, ly, right, ly, l.color, 1, 0.85, l.style === "dashed" ? [5, 3] : []);
    if (l.startCol !== undefined && colX[l.startCol] !== undefined) {
      ctx.fillStyle = l.color;
      ctx.beginPath();
      ctx.arc(startX, ly, 2.5, 0, 2 * Math.PI);
      ctx.fill();
    }
    const labelY = Math.max(ly - 6 * s, lastLabel + 11 * s);
    lastLabel = labelY;
    ctx.fillStyle = l.color;
    const text = `${l.label ?? ""} ${formatPrice(l.price, first.pricePrecision)}`.trim();
    ctx.fillText(text, startX + 4, labelY);
  }

  // Axis line
  strokeLine(ctx, half(right), plotTop, half(right), plotBottom, theme.axis, 1);
}

function paintEqualColumn(
  input: EqualWidthInput,
  profile: Profile,
  isComposite: boolean,
  x: number,
  w: number,
  y: (p: number) => number,
  rowH: number,
  plotTop: number,
  plotBottom: number,
  top: number,
  bottom: number,
): void {
  const { ctx, options, theme, fonts } = input;
  const stats = profileStats(profile);
  ctx.textBaseline = "middle";
  if (isComposite) {
    ctx.fillStyle = "rgba(255,255,255,0.025)";
    ctx.fillRect(x - 4, plotTop - 22, w + 8, plotBottom - plotTop + 26);
    strokeLine(ctx, half(x - 4), plotTop - 22, half(x - 4), plotBottom + 4, theme.axis, 1, 1, [3, 3]);
    ctx.font = `bold 11px ${fonts.sans}`;
    ctx.fillStyle = theme.poc;
  } else {
    ctx.font = `11px ${fonts.sans}`;
    ctx.fillStyle = theme.text;
  }
  ctx.textAlign = "center";
  if (profile.label) ctx.fillText(profile.label, x + w / 2, plotTop - 14);

  ctx.save();
  ctx.beginPath();
  ctx.rect(x, plotTop, w, plotBottom - plotTop);
  ctx.clip();

  if (options.showValueArea && Number.isFinite(profile.vah) && Number.isFinite(profile.val)) {
    const y0 = clamp(y(profile.vah) - rowH / 2, plotTop, plotBottom);
    const y1 = clamp(y(profile.val) + rowH / 2, plotTop, plotBottom);
    ctx.fillStyle = theme.valueAreaFill;
    ctx.fillRect(x, y0, w, y1 - y0);
  }

  const levels = profile.levels.filter((l) => l.price >= bottom - rowH && l.price <= top + rowH);
  const volW = options.showVolume ? 0.4 * w : 0;
  const volRight = x + w - 2;
  const cuts = tierCuts();
  const tiers = { high: theme.volHigh, mid: theme.volMid, low: theme.volLow };
  const barTop = (ly: number) => ly - rowH / 2 + 0.3;
  const barH = Math.max(0.8, rowH - 0.6);
  if (options.showVolume) {
    for (const l of levels) {
      const ly = y(l.price);
      const len = (l.volume / stats.maxVol) ** 0.55 * volW;
      ctx.fillStyle = options.tierVolume
        ? volumeTierColor(l.volume, stats.sortedVolumes, tiers, cuts)
        : l.inValueArea
          ? theme.volumeBarVa
          : theme.volumeBar;
      ctx.fillRect(volRight - len, barTop(ly), len, barH);
      if (l.node === "hvn") {
        ctx.fillStyle = theme.hvn;
        ctx.fillRect(volRight - len - 3, ly - 0.8, 2, 1.6);
      }
    }
  }

  const lettersLeft = x + 3;
  const lettersRight = (options.showVolume ? x + w - volW : x + w) - 4;
  const letterW = Math.max(0, lettersRight - lettersLeft);
  if (!options.blockMode && w >= 92) {
    const size = options.proportionalZoom ? Math.max(4, rowH * 1.05) : clamp(rowH * 1.05, 6, 11);
    const adv = options.proportionalZoom ? 0.62 * size : 0.62 * clamp(rowH * 1.05, 5, 11);
    const fit = Math.max(0, Math.floor(letterW / adv));
    ctx.font = `${size}px ${fonts.sans}`;
    ctx.textAlign = "left";
    for (const l of levels) {
      const ly = y(l.price);
      ctx.fillStyle = l.tpoCount === 1 ? theme.tpoSingle : l.inValueArea ? theme.tpoIn : theme.tpoOut;
      for (let k = 0; k < l.letters.length && k < fit; k++) ctx.fillText(l.letters[k], lettersLeft + k * adv, ly);
    }
  } else {
    for (const l of levels) {
      ctx.globalAlpha = l.inValueArea ? 0.8 : 0.42;
      ctx.fillStyle = l.inValueArea ? theme.tpoIn : theme.tpoOut;
      ctx.fillRect(lettersLeft, barTop(y(l.price)), (l.tpoCount / stats.maxTpo) * letterW, barH);
    }
    ctx.globalAlpha = 1;
  }

  if (Number.isFinite(profile.poc)) {
    const py = y(profile.poc);
    strokeLine(ctx, x, py, x + w, py, theme.poc, isComposite ? 2 : 1.25);
    if (isComposite) {
      ctx.font = `bold 9px ${fonts.sans}`;
      ctx.fillStyle = theme.poc;
      ctx.textAlign = "left";
      ctx.fillText(formatPrice(profile.poc, profile.config.pricePrecision), x, py - 7);
    }
  }
  ctx.restore();
}
