// The Notes PDF of one day: landscape Letter, the entries oldest first, each with
// its chart picture when the snapshot store still has it, and "Page n of m" under
// every page. A picture that cannot be read never fails the PDF: its note says
// the snapshot is not available.

import { entryTimeText, type JournalEntry } from "../../analytics/journal";
import { downloadBlob } from "../../shell/download";
import { getNoteShot, noteShotRetentionDays } from "../../store/noteShots";
import { openPdf, pdfFileName, type PdfPages } from "./pdfWriter";

export interface NotesPdfOptions {
  readonly symbol?: string;
  readonly dayLabel?: string;
  /** Price decimals (2). */
  readonly precision?: number;
  /** An entry's clock text; the user's own zone and locale unless given. */
  readonly timeText?: (at: number) => string;
}

/** A snapshot ready to draw: its data address and its natural size in pixels. */
export interface NotePicture {
  readonly dataUrl: string;
  readonly width: number;
  readonly height: number;
}

export type ReadNotePicture = (key: string) => Promise<NotePicture | null>;

const margin = 40;
/** The tallest a picture is drawn, in points. */
export const notesPictureMaxHeight = 380;

export const notesPdfFooter = "Vellamont | Tolvane Traders";
export const snapshotMissingText = `(snapshot not available: snapshots are kept for ${noteShotRetentionDays} days)`;

export function notesPdfFileName(symbol = "", dayLabel = ""): string {
  return pdfFileName(`Notes ${symbol} ${dayLabel}`, "Notes");
}

function blobDataUrl(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(new Error("Could not read the snapshot"));
    reader.readAsDataURL(blob);
  });
}

function naturalSize(dataUrl: string): Promise<{ width: number; height: number }> {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => resolve({ width: img.naturalWidth, height: img.naturalHeight });
    img.onerror = () => reject(new Error("Could not decode the snapshot"));
    img.src = dataUrl;
  });
}

/** The stored picture of a snapshot key, or null when the store no longer has it. */
export async function readStoredPicture(key: string): Promise<NotePicture | null> {
  const blob = await getNoteShot(key);
  if (blob === null) return null;
  const dataUrl = await blobDataUrl(blob);
  return { dataUrl, ...(await naturalSize(dataUrl)) };
}

/** Draws the day's notes into a landscape document whose cursor is at the top margin. */
export async function drawNotesPdf(
  pdf: PdfPages,
  entries: readonly JournalEntry[],
  options: NotesPdfOptions,
  readPicture: ReadNotePicture,
): Promise<void> {
  const precision = options.precision ?? 2;
  const time = options.timeText ?? entryTimeText;
  pdf.text("Notes", { size: 18, bold: true, grey: 20, line: 22 });
  const sub = [options.symbol ?? "", options.dayLabel ?? ""].filter((t) => t !== "").join("    ");
  if (sub !== "") pdf.text(sub, { size: 10, grey: 105, line: 14 });
  pdf.gap(4);
  pdf.rule(205);
  pdf.gap(16);
  if (entries.length === 0) pdf.text("(no entries)", { size: 10.5, grey: 130, line: 14 });

  for (const e of entries) {
    pdf.keepRoom(44);
    const head = [time(e.at)];
    if (e.kind === "alert") head.push("AUTO");
    if (typeof e.price === "number" && Number.isFinite(e.price)) head.push(`@ ${e.price.toFixed(precision)}`);
    pdf.text(head.join("    "), { size: 9, bold: true, grey: 120, line: 13 });
    pdf.text(e.text, { size: 11, grey: 35, line: 15 });
    if (e.compass) {
      const factors = e.compass.factors.length > 0 ? ` | ${e.compass.factors.join(" | ")}` : "";
      pdf.text(`Compass: Long ${e.compass.long} | Short ${e.compass.short}${factors}`, {
        size: 8.5,
        grey: 140,
        line: 12,
      });
    }
    if (e.shot) {
      pdf.gap(6);
      let drawn = false;
      const picture = await readPicture(e.shot).catch(() => null);
      if (picture !== null) {
        const k = Math.min(1, pdf.textWidth / picture.width, notesPictureMaxHeight / picture.height);
        const w = picture.width * k;
        const h = picture.height * k;
        if (w > 0 && h > 0) {
          pdf.jpeg(picture.dataUrl, w, h);
          drawn = true;
        }
      }
      if (!drawn) pdf.text(snapshotMissingText, { size: 8.5, grey: 150, line: 12 });
    }
    pdf.gap(14);
  }

  const { doc } = pdf;
  const pages = doc.getNumberOfPages();
  for (let i = 1; i <= pages; i++) {
    doc.setPage(i);
    doc.setFont("helvetica", "normal");
    doc.setFontSize(8);
    doc.setTextColor(140);
    doc.text(notesPdfFooter, margin, pdf.height - 20);
    doc.text(`Page ${i} of ${pages}`, pdf.width - margin, pdf.height - 20, { align: "right" });
  }
}

/** Builds the day's Notes PDF and hands it to the browser as a download. */
export async function exportNotesPdf(entries: readonly JournalEntry[], options: NotesPdfOptions = {}): Promise<void> {
  const pdf = await openPdf("landscape", margin);
  await drawNotesPdf(pdf, entries, options, readStoredPicture);
  downloadBlob(notesPdfFileName(options.symbol, options.dayLabel), pdf.blob());
}
