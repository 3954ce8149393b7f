// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { wrapStoreValue } from "../../store/stores";
import { installErrorCapture } from "./capture";
import { lastCrashKey } from "./crash-report";
import type { ReportEnv } from "../report-upload";

let remove: () => void = () => undefined;
let posts: FormData[] = [];
let now = 1_760_000_000_000;

const env: Partial<ReportEnv> = {
  now: () => now,
  fetch: async (_url, init) => {
    posts.push(init.body as FormData);
    return { status: 200 };
  },
  endpoint: "https://feedback.example.test/",
};

function fireError(error: unknown, message = "") {
  window.dispatchEvent(new ErrorEvent("error", { error, message }));
}

function fireRejection(reason: unknown) {
  const e = new Event("unhandledrejection") as Event & { reason: unknown };
  e.reason = reason;
  window.dispatchEvent(e);
}

const lastCrash = () => localStorage.getItem(lastCrashKey) ?? "";

beforeEach(() => {
  localStorage.clear();
  posts = [];
  remove = installErrorCapture(window, env);
});
afterEach(() => remove());

describe("installErrorCapture", () => {
  it("keeps the diagnostics of the first five errors of a page and drops the sixth", () => {
    for (let i = 1; i <= 6; i++) fireError(new Error(`error ${i}`));
    expect(lastCrash()).toContain("error: Error: error 5");
    expect(lastCrash()).toContain("kind: uncaught error (the app kept running)");
  });

  it("never counts network noise", () => {
    fireError(new TypeError("Load failed"));
    fireRejection(new DOMException("stopped", "AbortError"));
    expect(lastCrash()).toBe("");
    for (let i = 1; i <= 5; i++) fireError(new Error(`real ${i}`));
    expect(lastCrash()).toContain("real 5");
  });

  it("records an object reason as its JSON text, and an event without an error by its message", () => {
    fireRejection({ status: 503, body: "z".repeat(600) });
    expect(lastCrash()).toContain('error: Error: {"status":503,"body":"zzz');
    expect(
      lastCrash()
        .split("\n")
        .find((l) => l.startsWith("error: ")),
    ).toHaveLength("error: Error: ".length + 500);
    fireError(null, "Script error.");
    expect(lastCrash()).toContain("error: Error: Script error.");
    fireError(null, "");
    expect(lastCrash()).toContain("error: Error: Unknown error");
  });

  it("sends a report only when the user has switched reports on", async () => {
    fireError(new Error("quiet"));
    localStorage.setItem("tp:crashReports", wrapStoreValue(true));
    now += 10 * 60_000;
    fireError(new Error("loud"));
    await Promise.resolve();
    expect(posts).toHaveLength(1);
    expect(posts[0].get("note")).toBe("Error: loud");
    expect(posts[0].get("context")).toContain("auto report");
  });

  it("stops listening once removed", () => {
    remove();
    // Something must still take the event, or the test runner reports it as uncaught.
    const swallow = (e: Event) => e.preventDefault();
    window.addEventListener("error", swallow);
    fireError(new Error("after"));
    window.removeEventListener("error", swallow);
    expect(lastCrash()).toBe("");
  });
});
