// The Data tab's window state and actions that stand without a feed: the CSV
// chooser with its instrument and zone, the PNG export and the fresh sample.

import { useCallback, useMemo, useRef, useState, type ChangeEvent, type RefObject } from "react";
import type { CsvZone } from "../../analytics/csv";
import type { ChartDataset } from "../../chart/chartDefaults";
import type { ToastFn } from "../../shell/ui/toast";
import type { ChartViewPrefs } from "../prefs/viewPrefs";
import { importCsvBars } from "./csvImport";
import { exportChartPng } from "./exportPng";

export interface ChartDataTools {
  readonly importInstrument: string;
  readonly setImportInstrument: (root: string) => void;
  readonly csvZone: CsvZone;
  readonly setCsvZone: (zone: CsvZone) => void;
  /** Opens the CSV file chooser. */
  readonly openCsvChooser: () => void;
  /** Imports one file (the chooser's pick, a dropped file). */
  readonly importFile: (file: File) => Promise<void>;
  readonly exportPng: () => void;
  readonly newSample: () => void;
  /** The hidden chooser's element and its change handler. */
  readonly chooser: {
    readonly ref: RefObject<HTMLInputElement | null>;
    readonly onChange: (e: ChangeEvent<HTMLInputElement>) => void;
  };
}

export interface UseChartDataArgs {
  readonly dataset: ChartDataset;
  readonly setDataset: (dataset: ChartDataset) => void;
  readonly setPrefs: (patch: Partial<ChartViewPrefs>) => void;
  readonly view: string;
  readonly toast: ToastFn;
  /** The chart's element, whose chart area holds the canvas. */
  readonly area: RefObject<HTMLElement | null>;
  readonly loadSample: () => void;
}

export function useChartData(args: UseChartDataArgs): ChartDataTools {
  const [importInstrument, setImportInstrument] = useState("ES");
  const [csvZone, setCsvZone] = useState<CsvZone>("local");
  const ref = useRef<HTMLInputElement | null>(null);
  const latest = useRef(args);
  latest.current = args;
  const choice = useRef({ importInstrument, csvZone });
  choice.current = { importInstrument, csvZone };

  const importFile = useCallback(async (file: File) => {
    let text: string;
    try {
      text = await file.text();
    } catch {
      latest.current.toast("Could not read that file.", "error");
      return;
    }
    const { importInstrument: instrument, csvZone: zone } = choice.current;
    const r = await importCsvBars({ text, fileName: file.name, zone, instrument }, latest.current.dataset);
    const a = latest.current;
    a.setDataset(r.dataset);
    if (r.imported) a.setPrefs({ selIndex: Math.max(0, r.dataset.sessions.length - 1), view: "multi" });
  }, []);

  const onChange = useCallback(
    (e: ChangeEvent<HTMLInputElement>) => {
      const input = e.currentTarget;
      const file = input.files?.[0];
      // Reset, so that picking the same file again imports it again.
      input.value = "";
      if (file !== undefined) void importFile(file);
    },
    [importFile],
  );

  const openCsvChooser = useCallback(() => ref.current?.click(), []);
  const exportPng = useCallback(() => {
    const a = latest.current;
    void exportChartPng(a.area.current, { dataset: a.dataset, view: a.view }, a.toast);
  }, []);
  const newSample = useCallback(() => latest.current.loadSample(), []);
  // One object for the component's life: the hidden chooser is not rendered again each minute.
  const chooser = useMemo(() => ({ ref, onChange }), [onChange]);

  return {
    importInstrument,
    setImportInstrument,
    csvZone,
    setCsvZone,
    openCsvChooser,
    importFile,
    exportPng,
    newSample,
    chooser,
  };
}
