// The product's own marks, each in its own view box, drawn as filled paths. The
// outline stroke does not scale with the drawing, so a mark shown at 14 px and at
// 64 px has the same thin edge.

import { path, type Shape, type ShapeAttrs } from "./shapes";

export interface ArtworkIcon {
  viewBox: string;
  body: readonly Shape[];
}

const mark = (d: string, extra: ShapeAttrs = {}): Shape => path(d, { vectorEffect: "non-scaling-stroke", ...extra });

/** A star of `points` rays around (cx, cy), long and short rays alternating. */
function roseStar(cx: number, cy: number, long: number, short: number, waist: number, points: number): string {
  const r2 = (n: number) => Math.round(n * 100) / 100;
  const step = Math.PI / points;
  let d = "";
  for (let i = 0; i < points * 2; i++) {
    const a = i * step - Math.PI / 2;
    const ray = i % 2 === 1 ? waist : (i / 2) % 2 === 0 ? long : short;
    d += `${i === 0 ? "M" : "L"}${r2(cx + ray * Math.cos(a))} ${r2(cy + ray * Math.sin(a))}`;
  }
  return `${d}Z`;
}

const ring = (cx: number, cy: number, r: number) =>
  `M${cx - r} ${cy}a${r} ${r} 0 1 0 ${2 * r} 0a${r} ${r} 0 1 0 ${-2 * r} 0Z`;

export const artworkIcons: Record<string, ArtworkIcon> = {
  // A lookout basket on its mast, pennant flying.
  "crows-nest": {
    viewBox: "0 0 168 138.48",
    body: [
      mark("M80 4h8v134.48h-8Z"),
      mark("M88 6l38 12-38 12Z"),
      mark("M28 44h112v10H28Z"),
      mark("M36 54h96l-12 38H48Z"),
      mark("M18 108h132v7H18Z"),
      mark("M48 92 21 108h8l23-13Z"),
      mark("M120 92l27 16h-8l-23-13Z"),
    ],
  },
  // An open log book.
  "captains-log": {
    viewBox: "0 0 512.24 247.68",
    body: [
      mark("M14 30C88 8 178 14 246 46v194C178 210 88 204 14 226Z"),
      mark("M266.24 46C334.24 14 424.24 8 498.24 30v196C424.24 204 334.24 210 266.24 240Z"),
      mark("M250 40h12.24v204H250Z"),
    ],
  },
  // The sun coming up over the horizon.
  "morning-brief": {
    viewBox: "0 0 465.6 313.44",
    body: [
      mark("M110.8 236a122 122 0 0 1 244 0Z"),
      mark("M18 248h429.6v16H18Z"),
      mark("M80 280h305.6v14H80Z"),
      mark("M232.8 18l11 64h-22Z"),
      mark("M88 66l50 40-15 15Z"),
      mark("M377.6 66l-50 40 15 15Z"),
      mark("M26 168l62 12-4 19Z"),
      mark("M439.6 168l-62 12 4 19Z"),
    ],
  },
  // A compass rose over a ring.
  tessmoor: {
    viewBox: "0 0 494 489",
    body: [
      mark(`${ring(247, 244.5, 170)}${ring(247, 244.5, 150)}`, { fillRule: "evenodd" }),
      mark(roseStar(247, 244.5, 236, 150, 44, 8)),
    ],
  },
  // A spyglass drawn out, stood on end.
  tools: {
    viewBox: "0 0 284.22 512.16",
    body: [
      mark("M104 12h76v22h-76Z"),
      mark("M110 34h64v110h-64Z"),
      mark("M98 144h88v142H98Z"),
      mark("M86 286h112v176H86Z"),
      mark("M72 462h140v38H72Z"),
    ],
  },
  // The sun over the horizon, inside a ring.
  "morning-brief-alt": {
    viewBox: "0 0 1674 1580",
    body: [
      mark(`${ring(837, 790, 760)}${ring(837, 790, 680)}M537 900a300 300 0 0 1 600 0ZM300 944h1074v64H300Z`, {
        fillRule: "evenodd",
      }),
    ],
  },
};
