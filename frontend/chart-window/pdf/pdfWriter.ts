// The one PDF writer of the notes and the Morning Brief: US Letter in points,
// Helvetica only, grey levels 0..255, text wrapped to the width between the
// margins with a new page before any line that would pass the bottom margin.
// jsPDF is loaded on the first PDF, never with the page.

import type { jsPDF } from "jspdf";

/** The part of a jsPDF document the writer draws with. */
export type PdfDoc = Pick<
  jsPDF,
  | "setFont"
  | "setFontSize"
  | "setTextColor"
  | "setDrawColor"
  | "setLineWidth"
  | "line"
  | "text"
  | "addPage"
  | "addImage"
  | "splitTextToSize"
  | "getNumberOfPages"
  | "setPage"
  | "output"
> & { internal: { pageSize: { getWidth(): number; getHeight(): number } } };

let library: Promise<typeof import("jspdf")> | null = null;

/** jsPDF, loaded once; a failed load is tried again on the next PDF. */
function loadJsPdf(): Promise<typeof import("jspdf")> {
  library ??= import("jspdf").catch((e: unknown) => {
    library = null;
    throw e;
  });
  return library;
}

export interface PdfTextStyle {
  readonly size: number;
  readonly bold?: boolean;
  /** 0 black .. 255 white. */
  readonly grey: number;
  /** Line height in points. */
  readonly line: number;
}

// Code points of the Windows-1252 specials that Helvetica's WinAnsi encoding draws
// besides Latin-1 (jsPDF maps each to its byte).
const winAnsiSpecials = new Set([
  0x20ac, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160, 0x2039, 0x0152, 0x017d, 0x2018,
  0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x017e, 0x0178,
]);

function isWinAnsi(cp: number): boolean {
  return (cp >= 0x20 && cp <= 0x7e) || (cp >= 0xa0 && cp <= 0xff) || winAnsiSpecials.has(cp);
}

const spelled: Readonly<Record<string, string>> = Object.freeze({ "→": "->", "▲": "up", "▼": "down", "\t": " " });
const oddSpace = /^\p{Zs}$/u;
const mark = /\p{M}/gu;

/**
 * A text as Helvetica can draw it: each code point kept when WinAnsi has it, the
 * arrow and the triangles spelled out, any other space a plain blank, an accented
 * letter without its accent, else "?". Line feeds are kept for the wrapping.
 */
export function winAnsiText(text: string): string {
  let out = "";
  for (const ch of text.replace(/\r\n?/g, "\n")) {
    const cp = ch.codePointAt(0)!;
    if (ch === "\n" || (cp !== 0xa0 && isWinAnsi(cp))) out += ch;
    else if (spelled[ch] !== undefined) out += spelled[ch];
    else if (oddSpace.test(ch)) out += " ";
    else {
      const base = [...ch.normalize("NFKD").replace(mark, "")].filter((c) => isWinAnsi(c.codePointAt(0)!)).join("");
      out += base !== "" ? base : "?";
    }
  }
  return out;
}

/** The replacements both PDFs make before drawing a text, then the WinAnsi mapping. */
export function pdfText(text: string): string {
  return winAnsiText(text.replace(/[·•]/g, " | ").replace(/[–—]/g, "-").replace(/[‘’]/g, "'").replace(/[“”]/g, '"'));
}

/**
 * A PDF file name: the parts joined by a space, each run of the characters a file
 * name cannot hold (\ / : * ? " < > |) replaced by "-", white space collapsed, and
 * `fallback` when nothing is left.
 */
export function pdfFileName(text: string, fallback: string): string {
  const name = text
    .replace(/[\\/:*?"<>|]+/g, "-")
    .replace(/\s+/g, " ")
    .trim();
  return `${name !== "" ? name : fallback}.pdf`;
}

/** A document being written: the cursor and the drawing steps both PDFs use. */
export class PdfPages {
  /** Baseline of the next line, in points from the top. */
  y: number;

  constructor(
    readonly doc: PdfDoc,
    readonly margin: number,
  ) {
    this.y = margin;
  }

  get width(): number {
    return this.doc.internal.pageSize.getWidth();
  }

  get height(): number {
    return this.doc.internal.pageSize.getHeight();
  }

  get textWidth(): number {
    return this.width - 2 * this.margin;
  }

  /** The lowest baseline a line may have. */
  get bottom(): number {
    return this.height - this.margin;
  }

  newPage(): void {
    this.doc.addPage();
    this.y = this.margin;
  }

  /** Starts a new page unless `room` points fit below the cursor. */
  keepRoom(room: number): void {
    if (this.y + room > this.bottom) this.newPage();
  }

  gap(points: number): void {
    this.y += points;
  }

  text(raw: string, style: PdfTextStyle): void {
    const { doc } = this;
    doc.setFont("helvetica", style.bold ? "bold" : "normal");
    doc.setFontSize(style.size);
    doc.setTextColor(style.grey);
    const lines = doc.splitTextToSize(pdfText(raw), this.textWidth) as string[];
    for (const line of lines) {
      if (this.y + style.line > this.bottom) this.newPage();
      doc.text(line, this.margin, this.y);
      this.y += style.line;
    }
  }

  /** A hairline across the text width at the cursor. */
  rule(grey: number): void {
    this.doc.setDrawColor(grey);
    this.doc.setLineWidth(0.5);
    this.doc.line(this.margin, this.y, this.width - this.margin, this.y);
  }

  /** A JPEG picture at the margin, on a new page when it would pass the bottom margin. */
  jpeg(dataUrl: string, width: number, height: number): void {
    if (this.y + height > this.bottom) this.newPage();
    this.doc.addImage(dataUrl, "JPEG", this.margin, this.y, width, height);
    this.y += height;
  }

  blob(): Blob {
    return this.doc.output("blob");
  }
}

/** A new US Letter document in points, the cursor at the top margin. */
export async function openPdf(orientation: "portrait" | "landscape", margin: number): Promise<PdfPages> {
  const { jsPDF } = await loadJsPdf();
  return new PdfPages(new jsPDF({ orientation, unit: "pt", format: "letter" }), margin);
}
