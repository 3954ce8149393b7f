// A CSV file becoming the chart: its text, its name and the chosen timestamp zone
// go to the CSV data source; what it parsed becomes the chart's dataset, or, when
// nothing did, only the shown warnings change and the chart stays as it was.

import type { CsvZone } from "../../analytics/csv";
import type { ChartDataset } from "../../chart/chartDefaults";
import { dataSourceById, type DataSource } from "../../feeds/sources";
import { FUTURES_CATALOG, priceDecimals } from "../../market/contracts";

export interface CsvImportRequest {
  readonly text: string;
  readonly fileName: string;
  readonly zone: CsvZone;
  /** The catalogue root whose tick the bars are binned at. */
  readonly instrument: string;
}

export interface CsvImportResult {
  readonly dataset: ChartDataset;
  /** False when nothing parsed: the dataset is the current one with the parser's warnings. */
  readonly imported: boolean;
}

/** The chart's dataset after importing a file over `current`. */
export async function importCsvBars(
  request: CsvImportRequest,
  current: ChartDataset,
  source: Pick<DataSource, "load"> | undefined = dataSourceById("csv"),
): Promise<CsvImportResult> {
  let loaded;
  try {
    if (source === undefined) throw new Error("The CSV reader is not available.");
    loaded = await source.load({ text: request.text, fileName: request.fileName, csvZone: request.zone });
  } catch (e) {
    return { dataset: { ...current, warnings: [e instanceof Error ? e.message : String(e)] }, imported: false };
  }
  if (loaded.sessions.length === 0) {
    const warnings = loaded.warnings.length > 0 ? loaded.warnings : ["No rows parsed."];
    return { dataset: { ...current, warnings }, imported: false };
  }
  return {
    dataset: {
      source: "imported",
      name: loaded.name,
      sessions: loaded.sessions,
      ...(loaded.window !== undefined ? { window: loaded.window } : {}),
      warnings: loaded.warnings,
      instrument: request.instrument,
    },
    imported: true,
  };
}

/** The "Import as" entries: every catalogue root with its tick at the root's precision ("ES · 0.25"). */
export const importInstrumentChoices: readonly { value: string; label: string }[] = Object.freeze(
  FUTURES_CATALOG.map((e) => ({
    value: e.root,
    label: `${e.root} · ${e.tickSize.toFixed(priceDecimals(e.tickSize))}`,
  })),
);

export const csvZoneChoices: readonly { value: CsvZone; label: string }[] = Object.freeze([
  { value: "local", label: "This computer's time" },
  { value: "exchange", label: "Exchange time (ET)" },
  { value: "utc", label: "UTC" },
]);

/** The warnings box: the first four, and "+<n> more…" for the rest. */
export function warningLines(warnings: readonly string[]): string[] {
  if (warnings.length <= 4) return [...warnings];
  return [...warnings.slice(0, 4), `+${warnings.length - 4} more…`];
}
