// The Morning Brief as clean plain text (for a chat message or a daily post).

import type { MorningBrief } from "./morningBrief";

export const briefSignature = "Charted with Vellamont · Tolvane Traders";

export function briefText(brief: MorningBrief): string {
  const lines = [`MORNING BRIEF · ${brief.symbol}${brief.generatedAt !== "" ? ` · ${brief.generatedAt}` : ""}`];
  for (const section of brief.sections) {
    lines.push("", section.title.toUpperCase());
    for (const line of section.lines) lines.push(line.label ? `${line.label} ${line.text}` : `- ${line.text}`);
    if (section.footnote) lines.push(`(${section.footnote})`);
  }
  lines.push("", brief.disclaimer, briefSignature);
  return lines.join("\n");
}
