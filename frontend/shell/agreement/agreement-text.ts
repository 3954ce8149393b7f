// The agreement resource as blocks for the screen, and its acceptance record.
// The text is markdown of a small fixed shape: "# " title, "## " section headings,
// and plain lines whose bold spans are marked "**".

import { readStore, writeStore } from "../../store/stores";
import source from "./agreement.md?raw";

export const agreementVersion = "1.0";
export const acceptanceKey = "tp:eula2";
/** Acceptances of the first agreement; removed on acceptance, never read. */
export const olderAcceptanceKey = "tp:eula";

export interface AgreementSpan {
  text: string;
  bold: boolean;
}

export interface AgreementBlock {
  kind: "h1" | "h2" | "p";
  spans: AgreementSpan[];
}

export function parseAgreement(text: string): AgreementBlock[] {
  const blocks: AgreementBlock[] = [];
  for (const raw of text.split("\n")) {
    const line = raw.trim();
    if (line === "") continue;
    if (line.startsWith("## ")) blocks.push({ kind: "h2", spans: [{ text: line.slice(3), bold: false }] });
    else if (line.startsWith("# ")) blocks.push({ kind: "h1", spans: [{ text: line.slice(2), bold: false }] });
    else {
      // Pieces alternate plain and bold, the first plain; empty pieces are dropped.
      const spans = line
        .split("**")
        .map((piece, i) => ({ text: piece, bold: i % 2 === 1 }))
        .filter((span) => span.text !== "");
      blocks.push({ kind: "p", spans });
    }
  }
  return blocks;
}

export const agreementBlocks: readonly AgreementBlock[] = parseAgreement(source);

export interface AcceptanceRecord {
  v: string;
  at: number;
}

/** True when this computer has accepted the current agreement. */
export function agreementAccepted(): boolean {
  const rec = readStore<unknown>(acceptanceKey);
  return !!rec && typeof rec === "object" && (rec as { v?: unknown }).v === agreementVersion;
}

/** Records the acceptance and drops the older record; storage failures are ignored. */
export function acceptAgreement(nowMs: number): void {
  const record: AcceptanceRecord = { v: agreementVersion, at: nowMs };
  writeStore(acceptanceKey, record);
  try {
    localStorage.removeItem(olderAcceptanceKey);
  } catch {
    // the old key is never read, so leaving it behind is harmless
  }
}
