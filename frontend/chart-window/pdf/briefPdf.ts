// The Morning Brief as a PDF: portrait Letter, the sections in the brief's order,
// the disclaimer and the signature at the end, no page footer.

import { briefSignature } from "../../analytics/briefText";
import type { MorningBrief } from "../../analytics/morningBrief";
import { downloadBlob } from "../../shell/download";
import { openPdf, pdfFileName, type PdfPages } from "./pdfWriter";

export function briefPdfFileName(brief: Pick<MorningBrief, "symbol" | "dateLabel">): string {
  return pdfFileName(`Morning Brief ${brief.symbol} ${brief.dateLabel}`, "Morning Brief");
}

/** Draws the brief into a portrait document whose cursor is at the top margin. */
export function drawBriefPdf(pdf: PdfPages, brief: MorningBrief): void {
  pdf.text("Morning Brief", { size: 18, bold: true, grey: 20, line: 22 });
  const sub = [brief.symbol, brief.dateLabel, brief.generatedAt].filter((t) => t !== "").join("    ");
  if (sub !== "") pdf.text(sub, { size: 10, grey: 105, line: 14 });
  pdf.gap(4);
  pdf.rule(205);
  pdf.gap(16);
  for (const section of brief.sections) {
    pdf.keepRoom(30);
    pdf.text(section.title, { size: 12.5, bold: true, grey: 25, line: 16 });
    pdf.gap(2);
    for (const line of section.lines) {
      pdf.text(line.label ? `${line.label}:  ${line.text}` : line.text, { size: 10.5, grey: 45, line: 14 });
    }
    if (section.footnote) {
      pdf.gap(2);
      pdf.text(section.footnote, { size: 9, grey: 130, line: 12 });
    }
    pdf.gap(12);
  }
  pdf.keepRoom(34);
  pdf.rule(225);
  pdf.gap(12);
  pdf.text(brief.disclaimer, { size: 8, grey: 140, line: 11 });
  pdf.text(briefSignature, { size: 8, grey: 140, line: 11 });
}

/** Builds the brief's PDF and hands it to the browser as a download. */
export async function briefPdf(brief: MorningBrief): Promise<void> {
  const pdf = await openPdf("portrait", 48);
  drawBriefPdf(pdf, brief);
  downloadBlob(briefPdfFileName(brief), pdf.blob());
}
