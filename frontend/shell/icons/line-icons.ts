// The program's line icons: drawn on a 24 x 24 grid, stroked in the current text colour,
// not filled (the Icon component sets the stroke). A few marks fill a part on purpose.

import { circle, dot, group, line, path, polygon, polyline, rect, type Shape } from "./shapes";

/** A toothed wheel: `teeth` flat-topped teeth between the inner and outer radius. */
function gear(cx: number, cy: number, outer: number, inner: number, teeth: number): string {
  const step = (Math.PI * 2) / teeth;
  const r2 = (n: number) => Math.round(n * 100) / 100;
  const pt = (r: number, a: number) => `${r2(cx + r * Math.cos(a))} ${r2(cy + r * Math.sin(a))}`;
  let d = "";
  for (let i = 0; i < teeth; i++) {
    const a = i * step - Math.PI / 2;
    const parts = [
      pt(inner, a - step * 0.3),
      pt(outer, a - step * 0.17),
      pt(outer, a + step * 0.17),
      pt(inner, a + step * 0.3),
    ];
    d += `${i === 0 ? "M" : "L"}${parts[0]}L${parts[1]}L${parts[2]}L${parts[3]}`;
  }
  return `${d}Z`;
}

const eyeOutline = path("M2.5 12C4.6 8 8 5.8 12 5.8S19.4 8 21.5 12C19.4 16 16 18.2 12 18.2S4.6 16 2.5 12Z");
const speaker = polygon("3.5,9.5 7.5,9.5 12.5,5 12.5,19 7.5,14.5 3.5,14.5");
const trayBase = path("M4 15v3.5A1.5 1.5 0 0 0 5.5 20h13a1.5 1.5 0 0 0 1.5-1.5V15");

export const lineIcons: Record<string, readonly Shape[]> = {
  "chevron-down": [polyline("6,9 12,15 18,9")],
  bank: [
    polyline("3,9.5 12,4 21,9.5"),
    line(3, 9.5, 21, 9.5),
    line(6, 12, 6, 17),
    line(10, 12, 10, 17),
    line(14, 12, 14, 17),
    line(18, 12, 18, 17),
    line(3.5, 20, 20.5, 20),
  ],
  activity: [polyline("2,12.5 6.5,12.5 9.5,5.5 14,18.5 16.5,12.5 22,12.5")],
  "chevron-right": [polyline("9,6 15,12 9,18")],
  x: [line(18, 6, 6, 18), line(6, 6, 18, 18)],
  settings: [path(gear(12, 12, 9.5, 7, 8)), circle(12, 12, 3)],
  command: [
    rect(9, 9, 6, 6),
    path("M9 9V6.5A2.5 2.5 0 1 0 6.5 9H9"),
    path("M15 9h2.5A2.5 2.5 0 1 0 15 6.5V9"),
    path("M15 15v2.5a2.5 2.5 0 1 0 2.5-2.5H15"),
    path("M9 15H6.5A2.5 2.5 0 1 0 9 17.5V15"),
  ],
  search: [circle(10.5, 10.5, 6.5), line(15.3, 15.3, 20.5, 20.5)],
  eye: [eyeOutline, circle(12, 12, 2.8)],
  "eye-off": [eyeOutline, circle(12, 12, 2.8), line(4, 4, 20, 20)],
  layers: [
    polygon("12,3.5 21,8.25 12,13 3,8.25"),
    polyline("3,12.25 12,17 21,12.25"),
    polyline("3,16.25 12,21 21,16.25"),
  ],
  list: [line(9, 6, 20, 6), line(9, 12, 20, 12), line(9, 18, 20, 18), dot(4.5, 6), dot(4.5, 12), dot(4.5, 18)],
  "new-window": [
    path("M17 13.5v5A1.5 1.5 0 0 1 15.5 20h-10A1.5 1.5 0 0 1 4 18.5v-10A1.5 1.5 0 0 1 5.5 7h5"),
    polyline("14,4 20,4 20,10"),
    line(20, 4, 11.5, 12.5),
  ],
  ruler: [
    rect(2.5, 8, 19, 8, { rx: 1.5 }),
    line(6.5, 8, 6.5, 11),
    line(10.5, 8, 10.5, 12.5),
    line(14.5, 8, 14.5, 11),
    line(18.5, 8, 18.5, 12.5),
  ],
  minus: [line(5, 12, 19, 12)],
  plus: [line(12, 5, 12, 19), line(5, 12, 19, 12)],
  square: [rect(4.5, 4.5, 15, 15, { rx: 2 })],
  camera: [
    path("M4 8h3.2l1.8-2.8h6L16.8 8H20a1 1 0 0 1 1 1v9.5a1 1 0 0 1-1 1H4a1 1 0 0 1-1-1V9a1 1 0 0 1 1-1Z"),
    circle(12, 13.3, 3.4),
  ],
  refresh: [
    path("M19.5 10.5A7.8 7.8 0 0 0 6 7"),
    polyline("4.5,3.5 5.5,8 10,7"),
    path("M4.5 13.5A7.8 7.8 0 0 0 18 17"),
    polyline("19.5,20.5 18.5,16 14,17"),
  ],
  "panel-left": [rect(3, 4, 18, 16, { rx: 2 }), line(9, 4, 9, 20)],
  "panel-right": [rect(3, 4, 18, 16, { rx: 2 }), line(15, 4, 15, 20)],
  lightbulb: [
    path("M9.5 16.5v-.6c0-.9-.5-1.6-1.1-2.3A6 6 0 1 1 15.6 13.6c-.6.7-1.1 1.4-1.1 2.3v.6Z"),
    line(9.5, 19, 14.5, 19),
    line(10.5, 21.5, 13.5, 21.5),
  ],
  copy: [
    rect(9, 9, 11.5, 11.5, { rx: 1.8 }),
    path("M15 5.5V4.8A1.8 1.8 0 0 0 13.2 3H4.8A1.8 1.8 0 0 0 3 4.8v8.4A1.8 1.8 0 0 0 4.8 15h.7"),
  ],
  play: [polygon("7,4.5 19.5,12 7,19.5")],
  pause: [rect(6, 5, 4, 14, { rx: 1 }), rect(14, 5, 4, 14, { rx: 1 })],
  "skip-back": [polygon("19,5.5 9,12 19,18.5"), line(5.5, 5.5, 5.5, 18.5)],
  "skip-forward": [polygon("5,5.5 15,12 5,18.5"), line(18.5, 5.5, 18.5, 18.5)],
  "step-back": [polyline("15.5,6 9.5,12 15.5,18"), line(6, 7, 6, 17)],
  "step-forward": [polyline("8.5,6 14.5,12 8.5,18"), line(18, 7, 18, 17)],
  check: [polyline("4.5,12.5 9.5,17.5 19.5,6.5")],
  help: [circle(12, 12, 9), path("M9.4 9.3a2.7 2.7 0 0 1 5.2.9c0 1.8-2.6 2.4-2.6 4.1"), dot(12, 17.3)],
  upload: [trayBase, polyline("7.5,8.5 12,4 16.5,8.5"), line(12, 4, 12, 15)],
  download: [trayBase, polyline("7.5,10.5 12,15 16.5,10.5"), line(12, 4, 12, 15)],
  anchor: [
    circle(12, 5, 2),
    line(12, 7, 12, 20.5),
    line(8.5, 10, 15.5, 10),
    path("M5 13a7 7 0 0 0 14 0"),
    polyline("3,15 5,13 7,15"),
    polyline("17,15 19,13 21,15"),
  ],
  alert: [polygon("12,3.8 21.3,19.8 2.7,19.8"), line(12, 9.8, 12, 14), dot(12, 16.9)],
  info: [circle(12, 12, 9), line(12, 11, 12, 16.5), dot(12, 7.7)],
  crosshair: [
    circle(12, 12, 7.5),
    line(12, 2, 12, 7.5),
    line(12, 16.5, 12, 22),
    line(2, 12, 7.5, 12),
    line(16.5, 12, 22, 12),
  ],
  trash: [
    line(4, 7, 20, 7),
    path("M9 7V4.5h6V7"),
    path("M6 7l1.1 12.6A1.5 1.5 0 0 0 8.6 21h6.8a1.5 1.5 0 0 0 1.5-1.4L18 7"),
    line(10, 11, 10, 16.5),
    line(14, 11, 14, 16.5),
  ],
  "arrow-up": [line(12, 19.5, 12, 4.5), polyline("6,10.5 12,4.5 18,10.5")],
  "arrow-down": [line(12, 4.5, 12, 19.5), polyline("6,13.5 12,19.5 18,13.5")],
  target: [circle(12, 12, 9), circle(12, 12, 5.5), circle(12, 12, 2)],
  cursor: [polygon("5.5,3.5 18.5,10.2 12.6,12.1 9.9,18.8"), line(12.6, 12.1, 17.5, 19.5)],
  pen: [path("M15.8 4.2a2.1 2.1 0 0 1 3 3L8 18l-4 1.1L5.1 15Z"), line(13.8, 6.2, 16.8, 9.2)],
  highlighter: [
    path("M14.5 4.5l5 5-8.3 8.3H6.2v-5Z"),
    line(9.9, 9.1, 14.9, 14.1),
    polyline("6.2,17.8 3.5,20.5 8,20.5"),
  ],
  arrow: [line(5, 19, 19, 5), polyline("10.5,5 19,5 19,13.5")],
  trendline: [line(5.3, 17.2, 18.7, 6.8), circle(4, 18.2, 1.6), circle(20, 5.8, 1.6)],
  ray: [line(5.4, 16.9, 21, 5), circle(4, 18, 1.8)],
  hray: [line(6.3, 12, 22, 12), circle(4.5, 12, 1.8)],
  hline: [line(2, 12, 10.2, 12), line(13.8, 12, 22, 12), circle(12, 12, 1.8)],
  "rect-rot": [rect(5, 7.5, 14, 9, { rx: 1, transform: "rotate(18 12 12)" })],
  long: [
    rect(4, 3, 16, 18, { rx: 1.5 }),
    line(4, 14, 20, 14),
    polyline("9,9.5 12,6.5 15,9.5"),
    line(12, 6.5, 12, 11.5),
  ],
  short: [
    rect(4, 3, 16, 18, { rx: 1.5 }),
    line(4, 10, 20, 10),
    polyline("9,14.5 12,17.5 15,14.5"),
    line(12, 12.5, 12, 17.5),
  ],
  text: [polyline("5,7 5,4.5 19,4.5 19,7"), line(12, 4.5, 12, 19.5), line(9, 19.5, 15, 19.5)],
  note: [
    path("M14 20.5H5.5A1.5 1.5 0 0 1 4 19V5a1.5 1.5 0 0 1 1.5-1.5h13A1.5 1.5 0 0 1 20 5v9.5Z"),
    polyline("20,14.5 14,14.5 14,20.5"),
    line(8, 8, 16, 8),
    line(8, 11.5, 12.5, 11.5),
  ],
  "price-note": [
    path("M2.8 12 8 6h11.5A1.5 1.5 0 0 1 21 7.5v9a1.5 1.5 0 0 1-1.5 1.5H8Z"),
    line(10.5, 10.5, 17, 10.5),
    line(10.5, 13.5, 15, 13.5),
  ],
  comment: [
    path(
      "M4.5 4.5h15A1.5 1.5 0 0 1 21 6v9.5a1.5 1.5 0 0 1-1.5 1.5H10l-5 4v-4h-.5A1.5 1.5 0 0 1 3 15.5V6a1.5 1.5 0 0 1 1.5-1.5Z",
    ),
  ],
  volume: [speaker, path("M16 9a4.2 4.2 0 0 1 0 6"), path("M18.6 6.4a8 8 0 0 1 0 11.2")],
  "volume-off": [speaker, line(16.5, 9.5, 21.5, 14.5), line(21.5, 9.5, 16.5, 14.5)],
  book: [
    path("M4 18.5V5a2 2 0 0 1 2-2h14v15.5H6a2 2 0 0 0-2 2 2 2 0 0 0 2 2h14"),
    line(8.5, 7.5, 15.5, 7.5),
    line(8.5, 11, 13.5, 11),
  ],
  keyboard: [
    rect(2, 6, 20, 12, { rx: 2 }),
    dot(6, 10),
    dot(10, 10),
    dot(14, 10),
    dot(18, 10),
    dot(6, 14.5),
    dot(18, 14.5),
    line(9, 14.5, 15, 14.5),
  ],
  "tolvane-flag": [line(5, 21.5, 5, 2.5), path("M5 3.5h14l-3.5 4.5L19 12.5H5")],
  crow: [
    path(
      "M2.5 15.5c2.3-.3 4.3-1.5 6-3.4 1.6-1.9 3.4-2.9 5.5-2.9 1.8 0 3.2.9 4 2.2l3.5.6-3.1 1.6c-.3 3.6-3 5.8-6.8 5.8H8.8L6 21.5",
    ),
    path("M9.6 12.6c1.5 1.7 3.4 2.4 5.5 2"),
    dot(15.6, 11.3),
  ],
  skull: [
    path(
      "M12 3a8 8 0 0 0-8 8c0 2.6 1.2 4.6 3 5.8V20a1 1 0 0 0 1 1h8a1 1 0 0 0 1-1v-3.2c1.8-1.2 3-3.2 3-5.8a8 8 0 0 0-8-8Z",
      { strokeWidth: 2.2, fill: "none" },
    ),
    path(
      "M9 10.2a1.9 1.9 0 1 1 0 3.8 1.9 1.9 0 0 1 0-3.8ZM15 10.2a1.9 1.9 0 1 1 0 3.8 1.9 1.9 0 0 1 0-3.8ZM12 14.8l1.1 2h-2.2Z",
      { fill: "currentColor", fillRule: "evenodd", stroke: "none" },
    ),
  ],
  cannon: [
    path("M5.6 16.4 17.4 7.5a1.7 1.7 0 0 1 2.3.3l.6.8a1.7 1.7 0 0 1-.3 2.3L10 17.6"),
    circle(8, 17.3, 3.4),
    dot(8, 17.3),
    line(2.5, 21.5, 14, 21.5),
  ],
  ship: [
    group({ transform: "scale(0.046875)", fill: "currentColor", stroke: "none" }, [
      path("M60 328h392l-54 104H114Z"),
      path("M246 56h20v258h-20Z"),
      path("M276 84c70 46 104 118 104 214H276Z"),
      path("M236 122c-52 34-84 92-92 176h92Z"),
      path("M266 40l62 22-62 22Z"),
      path(
        "M36 458c30 0 46 16 72 16s42-16 72-16 46 16 72 16 42-16 72-16 46 16 72 16 42-16 72-16v26c-30 0-46 16-72 16s-42-16-72-16-46 16-72 16-42-16-72-16-46 16-72 16-42-16-72-16Z",
      ),
    ]),
  ],
  map: [
    polygon("3,6.2 9,3.5 15,6.2 21,3.5 21,17.8 15,20.5 9,17.8 3,20.5"),
    line(9, 3.5, 9, 17.8),
    line(15, 6.2, 15, 20.5),
  ],
  lighthouse: [
    polygon("9.2,21 10.6,9 13.4,9 14.8,21"),
    rect(10, 5.5, 4, 3.5, { rx: 0.5 }),
    polyline("9.5,5.5 12,3 14.5,5.5"),
    line(10, 15, 14, 15),
    line(6, 21, 18, 21),
    line(3.5, 5.5, 7, 6.5),
    line(3.5, 9, 7, 8),
    line(20.5, 5.5, 17, 6.5),
    line(20.5, 9, 17, 8),
  ],
  scroll: [
    path("M6 16V6.5A2.5 2.5 0 0 1 8.5 4H18a2 2 0 0 1 2 2v1.5h-4"),
    path("M16 6v11.5a2.5 2.5 0 0 1-2.5 2.5h-8A2.5 2.5 0 0 1 3 17.5V16h10v1.5a2.5 2.5 0 0 0 2.5 2.5"),
    line(9, 9, 13, 9),
    line(9, 12.5, 13, 12.5),
  ],
  wheel: [
    circle(12, 12, 6.5),
    circle(12, 12, 2),
    line(12, 2.5, 12, 10),
    line(12, 14, 12, 21.5),
    line(2.5, 12, 10, 12),
    line(14, 12, 21.5, 12),
    line(5.3, 5.3, 10.6, 10.6),
    line(13.4, 13.4, 18.7, 18.7),
    line(18.7, 5.3, 13.4, 10.6),
    line(10.6, 13.4, 5.3, 18.7),
  ],
  bookmark: [path("M7 3.5h10a1 1 0 0 1 1 1V20.5l-6-4.2-6 4.2V4.5a1 1 0 0 1 1-1Z")],
  sliders: [line(4, 7, 20, 7), line(4, 17, 20, 17), circle(9, 7, 2.2), circle(15, 17, 2.2)],
  squares: [rect(4, 4, 6.5, 6.5), rect(13.5, 4, 6.5, 6.5), rect(4, 13.5, 6.5, 6.5), rect(13.5, 13.5, 6.5, 6.5)],
};
