// Level lines of a chart (the user's own and the automatic ones) and the lines of
// text their hover card explains them with.

const DAY_MS = 86_400_000;

/** A horizontal level on the chart: the user's own ("manual") or an automatic one. */
export interface LevelLine {
  readonly id: string;
  readonly price: number;
  readonly label: string;
  readonly color: string;
  readonly style: "solid" | "dashed";
  readonly source: "auto" | "manual";
  /** "custom" for the user's lines; automatic kinds "nakedPoc", "poc", "vah", "val", "close", "vwap". */
  readonly kind: string;
  readonly note?: string;
  /** Epoch ms the line was made. */
  readonly createdAt?: number;
  /** Position of the profile the line starts at (naked POCs). */
  readonly startIndex?: number;
}

const kindLines: Readonly<Record<string, string>> = Object.freeze({
  nakedPoc: "Naked POC: a prior point of control price has not revisited yet.",
  poc: "Prior session point of control.",
  vah: "Prior session value area high.",
  val: "Prior session value area low.",
  close: "Prior session close.",
  vwap: "Volume-weighted average price.",
});

function ageText(createdAt: number, nowMs: number): string {
  const days = Math.floor((nowMs - createdAt) / DAY_MS);
  if (days <= 0) return "today";
  if (days === 1) return "yesterday";
  return `${days} days ago`;
}

/** The hover-card lines of a level at `nowMs`; `onChart` when the card is shown on the chart itself. */
export function levelCardLines(
  level: Pick<LevelLine, "source" | "kind" | "note" | "createdAt">,
  nowMs: number,
  onChart = false,
): string[] {
  const out: string[] = [];
  const note = typeof level.note === "string" ? level.note.trim() : "";
  if (note !== "") out.push(note);
  if (level.source === "manual") {
    const created = level.createdAt;
    out.push(
      typeof created === "number" && Number.isFinite(created)
        ? `Your line, added ${ageText(created, nowMs)}.`
        : "Your line.",
    );
    out.push(
      onChart ? "Drag it to move. The x removes it. Edit it in Tools." : "Edit or remove it in Tools > References.",
    );
    return out;
  }
  out.push(kindLines[level.kind] ?? "Generated level.");
  return out;
}
