import { jsPDF } from "jspdf";
import type { JournalEntry } from "../../analytics/journal";
import type { MorningBrief } from "../../analytics/morningBrief";
import { briefPdfFileName, drawBriefPdf } from "./briefPdf";
import { drawNotesPdf, notesPdfFileName, snapshotMissingText, type NotePicture } from "./notesPdf";
import { PdfPages, pdfText, winAnsiText } from "./pdfWriter";

interface Drawn {
  page: number;
  text: string;
  x: number;
  y: number;
  size: number;
  grey: number;
  bold: boolean;
}

/** A real jsPDF document whose text, picture and page calls are recorded. */
function recorded(orientation: "portrait" | "landscape", margin: number) {
  const doc = new jsPDF({ orientation, unit: "pt", format: "letter" });
  const texts: Drawn[] = [];
  const images: { page: number; x: number; y: number; w: number; h: number }[] = [];
  const page = () => doc.getCurrentPageInfo().pageNumber;
  const text = doc.text.bind(doc);
  doc.text = ((t: string, x: number, y: number, o?: unknown) => {
    texts.push({
      page: page(),
      text: t,
      x,
      y,
      size: doc.getFontSize(),
      grey: parseInt(doc.getTextColor().slice(1, 3), 16),
      bold: doc.getFont().fontStyle === "bold",
    });
    return text(t, x, y, o as never);
  }) as typeof doc.text;
  const addImage = doc.addImage.bind(doc);
  doc.addImage = ((data: string, fmt: string, x: number, y: number, w: number, h: number) => {
    images.push({ page: page(), x, y, w, h });
    return addImage(data, fmt, x, y, w, h);
  }) as typeof doc.addImage;
  return { pdf: new PdfPages(doc, margin), doc, texts, images };
}

const note = (i: number, over: Partial<JournalEntry> = {}): JournalEntry => ({
  id: `j:${i}`,
  at: Date.UTC(2026, 0, 5, 15, i),
  kind: "note",
  text: `Note ${i}`,
  ...over,
});
/** jsPDF keeps a grey level to three decimals of 1, so 20 comes back as 19. */
const grey = (level: number) => expect.closeTo(level, -0.5);
const clock = (at: number) => new Date(at).toISOString().slice(11, 16);

// A 1x1 white JPEG.
const tinyJpeg =
  "data:image/jpeg;base64,/9j/4AAQSkZJRgABAQEASABIAAD/2wBDAP//////////////////////////////////////////////////////////////////////////////////////wgALCAABAAEBAREA/8QAFBABAAAAAAAAAAAAAAAAAAAAAP/aAAgBAQABPxA=";

describe("winAnsiText", () => {
  it.each([
    ["plain ASCII", "ES @ 5270.25", "ES @ 5270.25"],
    ["Latin-1 and the Windows specials kept", "café € ™ … Œ", "café € ™ … Œ"],
    ["the arrow", "Above VAH → long", "Above VAH -> long"],
    ["the triangles", "▲ 5281 ▼ 5252", "up 5281 down 5252"],
    ["a narrow no-break space", "10:30\u202fAM", "10:30 AM"],
    ["a no-break space and a tab", "a\u00a0b\tc", "a b c"],
    ["accents WinAnsi lacks", "Dvořák ő ā", "Dvorák o a"],
    ["a ligature", "ﬁll", "fill"],
    ["nothing to decompose", "Ł 日 😀", "? ? ?"],
    ["line breaks kept, carriage returns folded", "one\r\ntwo\rthree\nfour", "one\ntwo\nthree\nfour"],
  ])("%s", (_, text, want) => expect(winAnsiText(text)).toBe(want));

  it("makes the writer's own replacements first", () => {
    expect(pdfText("POC · VAL • VAH – 1 — 2 ‘a’ “b”")).toBe(`POC  |  VAL  |  VAH - 1 - 2 'a' "b"`);
  });
});

describe("PDF file names", () => {
  it.each([
    ["ES/NQ", "1/5/26", "Notes ES-NQ 1-5-26.pdf"],
    ["ES", "", "Notes ES.pdf"],
    ["", "", "Notes.pdf"],
    ['a:*?"<>|b', "x  \t y", "Notes a-b x y.pdf"],
  ])("notes of %j on %j", (symbol, day, name) => expect(notesPdfFileName(symbol, day)).toBe(name));

  it("names the brief after its symbol and date", () => {
    expect(briefPdfFileName({ symbol: "ES", dateLabel: "Jan 6" })).toBe("Morning Brief ES Jan 6.pdf");
    expect(briefPdfFileName({ symbol: "ES\\NQ", dateLabel: "1/6/26" })).toBe("Morning Brief ES-NQ 1-6-26.pdf");
  });
});

describe("the Notes PDF", () => {
  const none = async () => null;

  it("lays out the title, the day and a rule, then each entry's header and text", async () => {
    const { pdf, texts } = recorded("landscape", 40);
    await drawNotesPdf(
      pdf,
      [note(0, { price: 5270.5 }), note(1, { kind: "alert", text: "Alert fired: VAH" })],
      { symbol: "ES", dayLabel: "1/5/26", timeText: clock },
      none,
    );
    const page1 = texts.filter((t) => t.page === 1);
    expect(page1.map((t) => [t.text, t.y, t.size, t.grey, t.bold])).toEqual([
      ["Notes", 40, 18, grey(20), true],
      ["ES    1/5/26", 62, 10, grey(105), false],
      ["15:00    @ 5270.50", 96, 9, grey(120), true],
      ["Note 0", 109, 11, grey(35), false],
      ["15:01    AUTO", 138, 9, grey(120), true],
      ["Alert fired: VAH", 151, 11, grey(35), false],
      ["Vellamont | Tolvane Traders", 592, 8, grey(140), false],
      ["Page 1 of 1", 592, 8, grey(140), false],
    ]);
    expect(page1.at(-1)?.x).toBe(752);
    expect(new Set(page1.slice(0, -1).map((t) => t.x))).toEqual(new Set([40]));
  });

  it("puts 11 one-line notes on the first page and the 12th on a second", async () => {
    const { pdf, texts } = recorded("landscape", 40);
    const entries = Array.from({ length: 12 }, (_, i) => note(i));
    await drawNotesPdf(pdf, entries, { symbol: "ES", dayLabel: "1/5/26", timeText: clock }, none);
    const pageOf = (t: string) => texts.find((d) => d.text === t)?.page;
    expect(pageOf("Note 10")).toBe(1);
    expect(pageOf("Note 11")).toBe(2);
    expect(texts.filter((t) => t.text.startsWith("Page ")).map((t) => [t.page, t.text])).toEqual([
      [1, "Page 1 of 2"],
      [2, "Page 2 of 2"],
    ]);
    expect(texts.find((d) => d.text === "15:11")?.y).toBe(40);
  });

  it("draws a picture scaled into the width and 380 points, and the missing line for one that is gone", async () => {
    const { pdf, texts, images } = recorded("landscape", 40);
    const pictures: Record<string, NotePicture | null> = {
      wide: { dataUrl: tinyJpeg, width: 1600, height: 500 },
      tall: { dataUrl: tinyJpeg, width: 500, height: 1600 },
      pruned: null,
    };
    const read = async (key: string) => {
      if (key === "broken") throw new Error("Could not decode the snapshot");
      return pictures[key];
    };
    const entries = ["wide", "tall", "pruned", "broken"].map((shot, i) => note(i, { shot }));
    await drawNotesPdf(pdf, entries, { timeText: clock }, read);
    // Text width 792 - 80 = 712: 1600 x 500 -> 712 x 222.5; 500 x 1600 -> 118.75 x 380.
    expect(images.map((i) => [i.w, i.h])).toEqual([
      [712, 222.5],
      [118.75, 380],
    ]);
    expect(images.every((i) => i.x === 40)).toBe(true);
    expect(texts.filter((t) => t.text === snapshotMissingText)).toHaveLength(2);
    expect(snapshotMissingText).toBe("(snapshot not available: snapshots are kept for 30 days)");
  });

  it("writes the compass line and the empty day", async () => {
    const a = recorded("landscape", 40);
    const compass = { long: "edge", short: "extended", factors: ["Trend veto", "IB extension"] } as const;
    await drawNotesPdf(a.pdf, [note(0, { compass })], { timeText: clock }, none);
    expect(a.texts.map((t) => t.text)).toContain("Compass: Long edge | Short extended | Trend veto | IB extension");
    const b = recorded("landscape", 40);
    await drawNotesPdf(b.pdf, [], {}, none);
    expect(b.texts.map((t) => t.text).slice(0, 2)).toEqual(["Notes", "(no entries)"]);
  });
});

describe("the brief PDF", () => {
  const brief: MorningBrief = {
    symbol: "ES",
    dateLabel: "Jan 6",
    generatedAt: "",
    sections: [
      {
        id: "yesterday",
        title: "Yesterday's auction (Jan 6)",
        lines: [{ label: "Read", text: "Trend day up" }, { text: "Open above 101 → long" }],
        footnote: "Small print.",
      },
    ],
    disclaimer: "Descriptive only.",
  };

  it("writes labelled lines with a colon and two spaces, a plain line as its text, and no footer", () => {
    const { pdf, texts } = recorded("portrait", 48);
    drawBriefPdf(pdf, brief);
    expect(texts.map((t) => [t.text, t.y, t.size])).toEqual([
      ["Morning Brief", 48, 18],
      ["ES    Jan 6", 70, 10],
      ["Yesterday's auction (Jan 6)", 104, 12.5],
      ["Read:  Trend day up", 122, 10.5],
      ["Open above 101 -> long", 136, 10.5],
      ["Small print.", 152, 9],
      ["Descriptive only.", 188, 8],
      ["Charted with Vellamont  |  Tolvane Traders", 199, 8],
    ]);
  });

  it("keeps 30 points for a section title and breaks long sections onto new pages", () => {
    const { pdf, texts, doc } = recorded("portrait", 48);
    const lines = Array.from({ length: 60 }, (_, i) => ({ label: "Row", text: `line ${i}` }));
    drawBriefPdf(pdf, { ...brief, sections: [{ id: "history", title: "Many", lines }] });
    expect(doc.getNumberOfPages()).toBe(2);
    const onTwo = texts.filter((t) => t.page === 2);
    expect(onTwo[0].y).toBe(48);
    expect(Math.max(...texts.filter((t) => t.page === 1).map((t) => t.y))).toBeLessThanOrEqual(792 - 48 - 14);
  });
});
