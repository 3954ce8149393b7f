// What the Bollinger and Keltner entries share: a basis in the instance's colour
// between an upper and a lower band of one colour, the area between the bands
// shaded faintly.

import type { IndicatorEntry, LineDefault } from "../indicatorEntry";

export interface ChannelColumns {
  readonly basis: Float64Array;
  readonly upper: Float64Array;
  readonly lower: Float64Array;
}

type Channel = Pick<IndicatorEntry<ChannelColumns>, "lineStyle" | "overlay">;

/** The channel's line styles (bands in `bandColor`) and its painter. */
export function channelParts(bandColor: string): Required<Channel> {
  return {
    lineStyle: (key, own, theme): LineDefault =>
      key === "basis" ? [own(theme.text), "solid", 1.5] : [bandColor, "solid", 1],
    overlay: {
      paint(pen, v) {
        const upper = pen.style("upper");
        pen.band(v.upper, v.lower, upper.color, 0.05);
        pen.line(v.upper, upper);
        pen.line(v.lower, pen.style("lower"));
        pen.line(v.basis, pen.style("basis"));
      },
      statusLine: "basis",
    },
  };
}
