// The feedback dialog's rules: validation, the diagnostics text, the HTML report, the
// upload and its failure reasons, the download name and the copied text. The dialog
// only holds the form's state; everything it shows or sends is built here.

import { isStoreEnvelope } from "../../store/stores";
import { lastCrashKey } from "../crash/crash-report";
import { desktopShellLine, isSuccessStatus, postReport, reportEnv, type ReportEnv } from "../report-upload";

export const feedbackCategories = ["Bug", "Question", "Idea", "Confusing", "Praise"] as const;
export type FeedbackCategory = (typeof feedbackCategories)[number];

/** What the chart window tells the dialog about itself. */
export interface FeedbackContext {
  view: string;
  symbol: string;
  feedStatus: string;
}

/** Characters of the note the service takes; the attached report keeps the whole note. */
export const uploadNoteLimit = 1_500;

const addressPattern = /^\S+@\S+\.\S+$/;

/** One or more non-space characters, "@", more, a full stop and more. */
export function isValidReplyAddress(text: string): boolean {
  return addressPattern.test(text.trim());
}

export type FeedbackField = "note" | "address";

export interface FeedbackRefusal {
  field: FeedbackField;
  /** The error toast. */
  message: string;
}

/** The first reason the form cannot be sent, or null. */
export function validateFeedback(category: FeedbackCategory, note: string, address: string): FeedbackRefusal | null {
  if (category !== "Praise" && note.trim() === "") {
    return { field: "note", message: "Please describe the issue before sending." };
  }
  if (category === "Question") {
    if (!isValidReplyAddress(address)) {
      return { field: "address", message: "Add a reply email so we can answer your question." };
    }
    return null;
  }
  if (address.trim() !== "" && !isValidReplyAddress(address)) {
    return { field: "address", message: "That email does not look right. Fix it or clear it." };
  }
  return null;
}

/** The line under an address field marked invalid. */
export function addressHint(category: FeedbackCategory): string {
  return category === "Question"
    ? "Add your email so we can reply to your question."
    : "That email does not look right. Fix it or clear it.";
}

export function addressPlaceholder(category: FeedbackCategory): string {
  return category === "Question" ? "Your email (so we can reply)" : "Your email (optional, for a reply)";
}

// Reads a stored value for the diagnostics; a failure is let through so the text can
// say the settings could not be read.
function storedSettingsLines(): string[] {
  try {
    const lines: string[] = [];
    const prefs = localStorage.getItem("tp:prefs");
    if (prefs !== null && prefs !== "") {
      const parsed = JSON.parse(prefs) as unknown;
      const data = isStoreEnvelope(parsed) ? parsed.data : parsed;
      lines.push(`prefs keys: ${data && typeof data === "object" ? Object.keys(data).length : 0}`);
    }
    const crash = localStorage.getItem(lastCrashKey);
    if (crash !== null && crash !== "") lines.push(`last crash:\n${crash}`);
    return lines;
  } catch {
    return ["prefs: unreadable"];
  }
}

/** The diagnostics attached to a report and to the copied text. */
export function feedbackDiagnostics(
  context: FeedbackContext,
  env: Pick<ReportEnv, "now" | "version" | "desktop" | "userAgent"> = reportEnv(),
): string {
  return [
    `version: ${env.version}`,
    `time: ${new Date(env.now()).toISOString()}`,
    `agent: ${env.userAgent || "n/a"}`,
    desktopShellLine(env.desktop),
    `view: ${context.view} · symbol: ${context.symbol} · feed: ${context.feedStatus}`,
    ...storedSettingsLines(),
  ].join("\n");
}

/** Text as HTML text: &, < and > escaped; quotes stay as they are. */
export function escapeHtml(text: string): string {
  return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
}

export interface FeedbackReport {
  category: FeedbackCategory;
  note: string;
  /** Left out when null. */
  diagnostics: string | null;
  /** A PNG data address, left out when null. */
  image: string | null;
  /** The reply address, "" when none. */
  replyTo: string;
  /** When the report is made (epoch ms), shown in the reader's local time. */
  at: number;
  version: string;
}

const reportStyle = [
  "body{background:#0a0e17;color:#d6deea;font:14px/1.6 system-ui,-apple-system,sans-serif;max-width:900px;margin:24px auto;padding:0 16px}",
  "h1{font-size:18px}",
  "h2{font-size:13px;text-transform:uppercase;letter-spacing:0.06em;color:#8a97ab;margin-top:24px}",
  "pre{background:#111722;border:1px solid #1d2737;border-radius:8px;padding:12px;white-space:pre-wrap;word-wrap:break-word;font-size:12px}",
  "img{max-width:100%;border:1px solid #1d2737;border-radius:8px}",
].join("");

/** The report as one HTML document; every inserted text is escaped. */
export function feedbackReportHtml(r: FeedbackReport): string {
  const lines = [
    "<!doctype html>",
    '<html lang="en">',
    "<head>",
    '<meta charset="utf-8">',
    "<title>Vellamont feedback</title>",
    `<style>${reportStyle}</style>`,
    "</head>",
    "<body>",
    `<h1>Vellamont feedback: ${escapeHtml(r.category)}</h1>`,
    `<div style="color:#8a97ab;font-size:12px">${escapeHtml(new Date(r.at).toLocaleString())} · v${escapeHtml(r.version)}</div>`,
  ];
  if (r.replyTo !== "") lines.push("<h2>Reply to</h2>", `<pre>${escapeHtml(r.replyTo)}</pre>`);
  lines.push("<h2>Note</h2>", `<pre>${r.note === "" ? "(none)" : escapeHtml(r.note)}</pre>`);
  if (r.diagnostics !== null) lines.push("<h2>Diagnostics</h2>", `<pre>${escapeHtml(r.diagnostics)}</pre>`);
  if (r.image !== null) lines.push("<h2>Chart snapshot</h2>", `<img src="${r.image}" alt="chart snapshot">`);
  lines.push("</body>", "</html>");
  return lines.join("\n");
}

/** What the form holds when the user sends, downloads or copies. */
export interface FeedbackDraft {
  category: FeedbackCategory;
  note: string;
  address: string;
  withDiagnostics: boolean;
  /** The snapshot when "Chart snapshot" is ticked and one was taken, else null. */
  image: string | null;
  context: FeedbackContext;
}

/** The report file's text for a draft (diagnostics only when ticked). */
export function draftReportHtml(d: FeedbackDraft, env: Pick<ReportEnv, "now" | "version" | "desktop" | "userAgent">) {
  return feedbackReportHtml({
    category: d.category,
    note: d.note,
    diagnostics: d.withDiagnostics ? feedbackDiagnostics(d.context, env) : null,
    image: d.image,
    replyTo: d.address.trim(),
    at: env.now(),
    version: env.version,
  });
}

/** The first n characters (whole characters, never half of a surrogate pair). */
function firstChars(text: string, n: number): string {
  const chars = Array.from(text);
  return chars.length <= n ? text : chars.slice(0, n).join("");
}

/** The note as the service receives it: the reply address first when one is given. */
export function uploadNoteText(note: string, address: string): string {
  const to = address.trim();
  return to === "" ? note : `Reply to: ${to}\n\n${note}`;
}

/** The multipart body; the field order is the service's. */
export function feedbackForm(d: FeedbackDraft, reportHtml: string, version: string): FormData {
  const form = new FormData();
  form.append("category", d.category);
  form.append("note", firstChars(uploadNoteText(d.note, d.address), uploadNoteLimit));
  form.append("context", `v${version} · ${d.context.symbol} (${d.context.view})`);
  form.append("file", new Blob([reportHtml], { type: "text/html" }), "feedback.html");
  return form;
}

// The request itself failed: Chromium, WebKit and Gecko each word it their own way.
const networkFailureTexts = ["Failed to fetch", "Load failed", "NetworkError when attempting to fetch resource."];

/** Why a send failed, for the toast. */
export function failureReason(thrown: unknown): string {
  const message =
    thrown instanceof Error
      ? thrown.message
      : thrown && typeof thrown === "object" && typeof (thrown as { message?: unknown }).message === "string"
        ? (thrown as { message: string }).message
        : "";
  if (networkFailureTexts.includes(message)) return "network blocked or unreachable";
  return message !== "" ? message : "unknown error";
}

export function statusReason(status: number): string {
  return status === 401 || status === 403 ? "the sender could not be verified" : `the channel returned ${status}`;
}

export type FeedbackSendResult = { ok: true } | { ok: false; reason: string };

/** Uploads a draft; answers the failure's reason instead of throwing. */
export async function sendFeedback(d: FeedbackDraft, env: ReportEnv = reportEnv()): Promise<FeedbackSendResult> {
  try {
    const status = await postReport(feedbackForm(d, draftReportHtml(d, env), env.version), env);
    return isSuccessStatus(status) ? { ok: true } : { ok: false, reason: statusReason(status) };
  } catch (thrown) {
    return { ok: false, reason: failureReason(thrown) };
  }
}

export function sendFailedToast(reason: string): string {
  return `Send failed (${reason}). Use Download and attach the file instead.`;
}

/** "vellamont-feedback-" + year-month-day-hour-minute (UTC) + ".html". */
export function reportFileName(nowMs: number): string {
  const stamp = new Date(nowMs).toISOString().slice(0, 16).replace(/[T:]/g, "-");
  return `vellamont-feedback-${stamp}.html`;
}

/** The text "Copy details" puts on the clipboard. */
export function copyDetailsText(d: FeedbackDraft, env: Pick<ReportEnv, "now" | "version" | "desktop" | "userAgent">) {
  const to = d.address.trim();
  const head = to === "" ? `[${d.category}] ${d.note}` : `[${d.category}] Reply to: ${to}\n${d.note}`;
  const tail = d.withDiagnostics ? `\n\n${feedbackDiagnostics(d.context, env)}` : "";
  return `${head}${tail}`.trim();
}

/** The line under the buttons: what the report holds. */
export function reportFootnote(hasAddress: boolean, withDiagnostics: boolean, withSnapshot: boolean): string {
  return (
    "The report is one HTML file: your note" +
    (hasAddress ? ", your email" : "") +
    (withDiagnostics ? ", diagnostics" : "") +
    (withSnapshot ? ", and the chart image" : "") +
    ". Nothing is sent anywhere until you choose to send it."
  );
}
