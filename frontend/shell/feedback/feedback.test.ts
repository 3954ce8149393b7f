// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from "vitest";
import { wrapStoreValue } from "../../store/stores";
import type { ReportEnv } from "../report-upload";
import {
  copyDetailsText,
  feedbackDiagnostics,
  feedbackReportHtml,
  failureReason,
  reportFileName,
  reportFootnote,
  sendFeedback,
  validateFeedback,
  type FeedbackCategory,
  type FeedbackDraft,
} from "./feedback";

const at = Date.UTC(2026, 9, 5, 14, 7, 30);

function env(sent: RequestInit[], over: Partial<ReportEnv> = {}): ReportEnv {
  return {
    now: () => at,
    fetch: async (_url, init) => {
      sent.push(init);
      return { status: 200 };
    },
    endpoint: "https://feedback.example.test/",
    token: "",
    version: "0.2.9",
    desktop: false,
    userAgent: "TestAgent/1",
    ...over,
  };
}

const context = { view: "multi", symbol: "ESZ6", feedStatus: "live" };

function draft(over: Partial<FeedbackDraft> = {}): FeedbackDraft {
  return {
    category: "Bug",
    note: "The value area moved.",
    address: "",
    withDiagnostics: true,
    image: null,
    context,
    ...over,
  };
}

beforeEach(() => localStorage.clear());

describe("validateFeedback", () => {
  const cases: [string, FeedbackCategory, string, string, string | null][] = [
    ["Praise with an empty note and no address sends", "Praise", "", "", null],
    ["a blank note is refused first, before the address", "Bug", "   ", "not-an-address", "note"],
    ["a Question needs an address", "Question", "How?", "", "address"],
    ["a Question's address needs a full stop after the at sign", "Question", "How?", "me@host", "address"],
    ["a Question with a good address sends", "Question", "How?", "  me@host.example  ", null],
    ["another category may leave the address out", "Idea", "More colours", "", null],
    ["another category refuses a filled-in address that is wrong", "Confusing", "Which line?", "me at host", "address"],
    ["Praise with a wrong address is refused on the address", "Praise", "", "x@y", "address"],
    ["spaces inside an address are refused", "Bug", "x", "me@ho st.example", "address"],
  ];
  it.each(cases)("%s", (_name, category, note, address, field) => {
    expect(validateFeedback(category, note, address)?.field ?? null).toBe(field);
  });

  it("words each refusal for its toast", () => {
    expect(validateFeedback("Bug", "", "")?.message).toBe("Please describe the issue before sending.");
    expect(validateFeedback("Question", "q", "me@host")?.message).toBe(
      "Add a reply email so we can answer your question.",
    );
    expect(validateFeedback("Idea", "i", "me@host")?.message).toBe(
      "That email does not look right. Fix it or clear it.",
    );
  });
});

describe("feedbackDiagnostics", () => {
  it("lists version, time, agent, shell, context, the prefs' size and the last crash", () => {
    localStorage.setItem("tp:prefs", wrapStoreValue({ a: 1, b: 2, c: 3 }));
    localStorage.setItem("tp:lastCrash", "Vellamont diagnostics\nerror: TypeError: x");
    expect(feedbackDiagnostics(context, env([]))).toBe(
      [
        "version: 0.2.9",
        "time: 2026-10-05T14:07:30.000Z",
        "agent: TestAgent/1",
        "desktop: no",
        "view: multi · symbol: ESZ6 · feed: live",
        "prefs keys: 3",
        "last crash:",
        "Vellamont diagnostics",
        "error: TypeError: x",
      ].join("\n"),
    );
  });

  it("says the settings are unreadable instead of failing", () => {
    localStorage.setItem("tp:prefs", "{not json");
    localStorage.setItem("tp:lastCrash", "crash");
    const lines = feedbackDiagnostics(context, env([], { userAgent: "" })).split("\n");
    expect(lines.slice(2)).toEqual([
      "agent: n/a",
      "desktop: no",
      "view: multi · symbol: ESZ6 · feed: live",
      "prefs: unreadable",
    ]);
  });
});

describe("feedbackReportHtml", () => {
  const base = {
    category: "Bug" as const,
    note: "",
    diagnostics: null,
    image: null,
    replyTo: "",
    at,
    version: "0.2.9",
  };

  it("shows markup in the note, the address and the diagnostics as text", () => {
    const html = feedbackReportHtml({
      ...base,
      note: `The <b>POC</b> & "VAH" line`,
      replyTo: "a<b>@x.example",
      diagnostics: "view: <script>",
    });
    expect(html).toContain(`<pre>The &lt;b&gt;POC&lt;/b&gt; &amp; "VAH" line</pre>`);
    expect(html).toContain("<pre>a&lt;b&gt;@x.example</pre>");
    expect(html).toContain("<pre>view: &lt;script&gt;</pre>");
    expect(html).not.toContain("<b>");
  });

  it("holds its sections in order and only those given", () => {
    const full = feedbackReportHtml({
      ...base,
      note: "n",
      replyTo: "me@host.example",
      diagnostics: "d",
      image: "data:image/png;base64,AAAA",
    });
    const headings = [...full.matchAll(/<h[12]>([^<]*)<\/h[12]>/g)].map((m) => m[1]);
    expect(headings).toEqual(["Vellamont feedback: Bug", "Reply to", "Note", "Diagnostics", "Chart snapshot"]);
    expect(full).toContain('<img src="data:image/png;base64,AAAA" alt="chart snapshot">');
    expect(full.startsWith("<!doctype html>\n")).toBe(true);
    expect(full).toContain("<title>Vellamont feedback</title>");

    const bare = feedbackReportHtml(base);
    const bareHeadings = [...bare.matchAll(/<h[12]>([^<]*)<\/h[12]>/g)].map((m) => m[1]);
    expect(bareHeadings).toEqual(["Vellamont feedback: Bug", "Note"]);
    expect(bare).toContain("<pre>(none)</pre>");
  });
});

describe("sendFeedback", () => {
  const fields = async (init: RequestInit) => {
    const form = init.body as FormData;
    const file = form.get("file") as File;
    return { keys: [...form.keys()], form, file, report: await file.text() };
  };

  it("uploads category, note cut to 1,500 characters, context and the whole report", async () => {
    const sent: RequestInit[] = [];
    const note = "x".repeat(2_000);
    expect(await sendFeedback(draft({ note }), env(sent))).toEqual({ ok: true });
    const { keys, form, file, report } = await fields(sent[0]);
    expect(keys).toEqual(["category", "note", "context", "file"]);
    expect(form.get("category")).toBe("Bug");
    expect(form.get("note")).toBe("x".repeat(1_500));
    expect(form.get("context")).toBe("v0.2.9 · ESZ6 (multi)");
    expect(file.name).toBe("feedback.html");
    expect(file.type).toBe("text/html");
    expect(report).toContain(`<pre>${note}</pre>`);
  });

  it("puts the reply address before the note and keeps diagnostics out when unticked", async () => {
    const sent: RequestInit[] = [];
    await sendFeedback(
      draft({ note: "Why?", address: " me@host.example ", withDiagnostics: false, category: "Question" }),
      env(sent, { token: "0123456789abcdef0123456789abcdef" }),
    );
    const { form, report } = await fields(sent[0]);
    expect(form.get("note")).toBe("Reply to: me@host.example\n\nWhy?");
    expect(report).not.toContain("Diagnostics");
    expect(sent[0].headers).toEqual({ "X-VM-Beta": "0123456789abcdef0123456789abcdef" });
  });

  it("cuts whole characters", async () => {
    const sent: RequestInit[] = [];
    await sendFeedback(draft({ note: "a" + "📈".repeat(1_600) }), env(sent));
    expect((sent[0].body as FormData).get("note")).toBe("a" + "📈".repeat(1_499));
  });

  const failures: [string, Partial<ReportEnv>, string][] = [
    ["403 is an unverified sender", { fetch: async () => ({ status: 403 }) }, "the sender could not be verified"],
    ["401 too", { fetch: async () => ({ status: 401 }) }, "the sender could not be verified"],
    ["500 names the status", { fetch: async () => ({ status: 500 }) }, "the channel returned 500"],
    [
      "Chromium's network failure",
      { fetch: () => Promise.reject(new TypeError("Failed to fetch")) },
      "network blocked or unreachable",
    ],
    [
      "WebKit's network failure",
      { fetch: () => Promise.reject(new TypeError("Load failed")) },
      "network blocked or unreachable",
    ],
    [
      "Gecko's network failure",
      { fetch: () => Promise.reject(new TypeError("NetworkError when attempting to fetch resource.")) },
      "network blocked or unreachable",
    ],
    ["another error keeps its text", { fetch: () => Promise.reject(new Error("body too large")) }, "body too large"],
    ["a bare rejection", { fetch: () => Promise.reject(undefined) }, "unknown error"],
    ["no service configured", { endpoint: "" }, "No feedback service is configured."],
  ];
  it.each(failures)("%s", async (_name, over, reason) => {
    expect(await sendFeedback(draft(), env([], over))).toEqual({ ok: false, reason });
  });

  it("does not mistake a message that merely contains a network text", () => {
    expect(failureReason(new Error("Failed to fetch the report template"))).toBe("Failed to fetch the report template");
  });
});

describe("download, copy and the footnote", () => {
  it("stamps the file name with the UTC minute", () => {
    expect(reportFileName(at)).toBe("vellamont-feedback-2026-10-05-14-07.html");
  });

  it("copies category, address, note and diagnostics, trimmed", () => {
    expect(copyDetailsText(draft({ note: "Line 1 ", withDiagnostics: false }), env([]))).toBe("[Bug] Line 1");
    expect(copyDetailsText(draft({ address: "me@host.example", withDiagnostics: false }), env([]))).toBe(
      "[Bug] Reply to: me@host.example\nThe value area moved.",
    );
    const withDiagnostics = copyDetailsText(draft(), env([]));
    expect(withDiagnostics.startsWith("[Bug] The value area moved.\n\nversion: 0.2.9\n")).toBe(true);
  });

  it("names what the report holds", () => {
    expect(reportFootnote(false, false, false)).toBe(
      "The report is one HTML file: your note. Nothing is sent anywhere until you choose to send it.",
    );
    expect(reportFootnote(true, true, true)).toBe(
      "The report is one HTML file: your note, your email, diagnostics, and the chart image. Nothing is sent anywhere until you choose to send it.",
    );
  });
});
