// The series of a chart type for a cell's bars: `transformSeries` builds it at once;
// `createSeriesBuilder` keeps it and, after a tail change of the bars, resumes each
// derived series where the change began. When the price span of all bars moves the
// box size (renko, range, point and figure, kagi) or the row height (TPO, volume
// profile), that series is built anew.

import type { Bar } from "../../analytics/types";
import { boxSizeOf, rowHeightOf } from "./boxSize";
import { chartTypeOf } from "./chartTypes";
import type { GridSeries } from "./gridSeries";
import { TailFold } from "./tailFold";
import type { SeriesFold, SeriesTransform } from "./transforms";

interface Extents {
  hi: number;
  lo: number;
  volumeMax: number;
}

/** Highest high, lowest low and largest volume of all bars. */
class ExtentsFold extends TailFold<Bar, Extents> {
  protected init(): Extents {
    return { hi: -Infinity, lo: Infinity, volumeMax: 0 };
  }
  protected copy(s: Extents): Extents {
    return { ...s };
  }
  protected lengths(): number[] {
    return [];
  }
  protected cut(): void {}
  protected step(s: Extents, bars: readonly Bar[], i: number): void {
    const b = bars[i];
    if (b.high > s.hi) s.hi = b.high;
    if (b.low < s.lo) s.lo = b.low;
    if (b.volume > s.volumeMax) s.volumeMax = b.volume;
  }
  get extents(): Extents {
    return this.state;
  }
}

/** Highest high and lowest low of the bars (−∞ and +∞ without bars) and their largest volume. */
export function barExtents(bars: readonly Bar[]): Extents {
  const fold = new ExtentsFold();
  fold.run(bars, 0);
  return fold.extents;
}

function sizeFor(transform: SeriesTransform, hi: number, lo: number) {
  if (transform.uses === "box") return boxSizeOf(hi, lo);
  if (transform.uses === "rows") return rowHeightOf(hi, lo);
  return boxSizeOf(hi, lo);
}

/** The series of a chart type; hi and lo span all of the cell's loaded bars. */
export function transformSeries(type: string, bars: readonly Bar[], hi: number, lo: number): GridSeries {
  const transform = chartTypeOf(type).transform;
  const fold = transform.create(sizeFor(transform, hi, lo));
  fold.run(bars, 0);
  return fold.series(bars, barExtents(bars).volumeMax);
}

export interface SeriesBuilder {
  /** The series of `type` for `bars`, of which those before `changedFrom` are as in the previous update. */
  update(type: string, bars: readonly Bar[], changedFrom: number): GridSeries;
}

export function createSeriesBuilder(): SeriesBuilder {
  const extents = new ExtentsFold();
  let type = "";
  let size = NaN;
  let fold: SeriesFold | null = null;
  return {
    update(nextType, bars, changedFrom) {
      extents.run(bars, changedFrom);
      const { hi, lo, volumeMax } = extents.extents;
      const transform = chartTypeOf(nextType).transform;
      const nextSize = transform.uses === "none" ? 0 : sizeFor(transform, hi, lo);
      let from = changedFrom;
      if (fold === null || nextType !== type || nextSize !== size) {
        fold = transform.create(sizeFor(transform, hi, lo));
        type = nextType;
        size = nextSize;
        from = 0;
      }
      fold.run(bars, from);
      return fold.series(bars, volumeMax);
    },
  };
}
