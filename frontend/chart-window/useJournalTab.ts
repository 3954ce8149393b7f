// The notes tab's record for the chart that hosts the panel: the browsed day (the
// journal's chosen day, else the selected session's day), its entries, and the
// actions the tab asks for, performed on the chart's journal (the `useJournal`
// value and setter). A note keeps a picture of the chart when the snapshot switch
// is on; a picture that cannot be taken or stored never loses the note.

import { useMemo, useRef } from "react";
import { compassVeto, type CompassRead } from "../analytics/compass";
import {
  addJournalEntry,
  journalDayOverride,
  neighbourDays,
  notesText,
  removeJournalEntry,
  type Journal,
  type JournalEntry,
} from "../analytics/journal";
import { shortUsDate } from "../chart/chartDefaults";
import { copyByCommand, copyText } from "../shell/connections/use-copied";
import type { ToastFn } from "../shell/ui/toast";
import { deleteNoteShot, noteShotKey, putNoteShot } from "../store/noteShots";
import { captureChartJpeg, topChartCanvas } from "./chartJpeg";
import type { JournalTabData } from "./panel/JournalTab";
import { exportNotesPdf } from "./pdf/notesPdf";

export interface JournalTabHost {
  /** The chart's journal and its setter: what `useJournal` answers. */
  journal: readonly [Journal, (update: (j: Journal) => Journal) => void];
  /** The ticker the notes belong to. */
  symbol: string;
  /** Price decimals. */
  precision: number;
  /** The journal days of the chart's sessions, ascending (`profileDayKeys`). */
  dayKeys: readonly string[];
  /** The selected session's own journal day, or null. */
  sessionDay: string | null;
  /** The journal's chosen day, or null to follow the selected session. */
  chosenDay: string | null;
  onChooseDay: (day: string | null) => void;
  lastPrice: number | null;
  snapOn: boolean;
  onToggleSnap: (on: boolean) => void;
  compass: CompassRead | null;
  /** The chart's area: its top-most canvas is the picture of a note. */
  chartArea: () => ParentNode | null;
  /** The chart theme's background, under the transparent parts of the canvas. */
  background: string;
  onOpenDebrief?: () => void;
  toast: ToastFn;
  /** The clock (Date.now). */
  now?: () => number;
}

const noEntries: readonly JournalEntry[] = Object.freeze([]);

/** Takes the chart's picture and stores it; answers its key. */
async function storeSnapshot(host: JournalTabHost, at: number): Promise<string> {
  const canvas = topChartCanvas(host.chartArea());
  if (!canvas) throw new Error("No chart canvas to capture");
  const blob = await captureChartJpeg(canvas, host.background);
  const key = noteShotKey(at);
  await putNoteShot({ key, symbol: host.symbol, at, blob });
  return key;
}

/** The notes tab's record, or null while the chart has no day to write notes on. */
export function useJournalTab(host: JournalTabHost): JournalTabData | null {
  // The actions read the newest host through this ref, so that the record changes
  // only when what the tab shows changes.
  const latest = useRef(host);
  latest.current = host;

  const [journal] = host.journal;
  const day = host.chosenDay ?? host.sessionDay;
  const entries = day !== null ? (journal.days[day] ?? noEntries) : noEntries;
  const { prev, next } = day !== null ? neighbourDays(host.dayKeys, day) : { prev: null, next: null };
  const { lastPrice, snapOn, onOpenDebrief } = host;
  const hasDebrief = onOpenDebrief !== undefined;

  return useMemo(() => {
    if (day === null) return null;
    const dayLabel = shortUsDate(day);
    const step = (to: string) => () => latest.current.onChooseDay(journalDayOverride(to, latest.current.sessionDay));
    const textOptions = () => ({ symbol: latest.current.symbol, dayLabel, precision: latest.current.precision });
    const data: JournalTabData = {
      dayLabel,
      entries,
      lastPrice,
      snapOn,
      onToggleSnap: (on) => latest.current.onToggleSnap(on),
      onAdd: (text, price) => {
        const h = latest.current;
        const at = (h.now ?? Date.now)();
        const compass = h.compass ? compassVeto(h.compass) : undefined;
        const add = (shot?: string) =>
          latest.current.journal[1]((j) => addJournalEntry(j, day, { at, kind: "note", text, price, compass, shot }));
        if (!h.snapOn) {
          add();
          return;
        }
        void storeSnapshot(h, at).then(add, () => {
          add();
          latest.current.toast("Note saved, but the chart snapshot could not be stored.", "error");
        });
      },
      onRemove: (id) => {
        const shot = entries.find((e) => e.id === id)?.shot;
        if (shot) void deleteNoteShot(shot);
        latest.current.journal[1]((j) => removeJournalEntry(j, day, id));
      },
      onCopy: () => {
        const text = notesText(day, entries, textOptions());
        void (async () => {
          // A clipboard that refuses gets the page's copy command as a second try.
          const ok = (await copyText(text)) || copyByCommand(text);
          latest.current.toast(ok ? "Notes copied" : "Copy failed", ok ? "success" : "error");
        })();
      },
      onPdf: async () => {
        try {
          await exportNotesPdf(entries, textOptions());
          latest.current.toast("Notes saved to Downloads", "success");
        } catch (e) {
          console.error("Notes PDF failed", e);
          latest.current.toast("Could not build the PDF.", "error");
        }
      },
    };
    if (prev !== null) data.onPrevDay = step(prev);
    if (next !== null) data.onNextDay = step(next);
    if (hasDebrief) data.onOpenDebrief = () => latest.current.onOpenDebrief?.();
    return data;
  }, [day, entries, prev, next, lastPrice, snapOn, hasDebrief]);
}
