// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from "vitest";
import { appVersion } from "../ui";
import { changelog, latestVersion } from "./changelog";
import { openLink, sitePageUrl } from "./site-links";
import {
  formatReleaseDate,
  shouldOfferUpdate,
  skippedVersion,
  skipVersion,
  updateSkipKey,
  whatsNewAtStart,
  whatsNewEntries,
} from "./updates";

beforeEach(() => localStorage.clear());

describe("changelog", () => {
  it("holds eleven releases, newest first, the first being the running version", () => {
    expect(changelog.map((e) => [e.version, e.date, e.items.length])).toEqual([
      ["0.2.9", "October 2026", 10],
      ["0.2.8", "October 2026", 13],
      ["0.2.7", "September 2026", 16],
      ["0.2.6", "September 2026", 14],
      ["0.2.5", "September 2026", 7],
      ["0.2.4", "September 2026", 9],
      ["0.2.3", "September 2026", 12],
      ["0.2.2", "August 2026", 8],
      ["0.2.1", "August 2026", 12],
      ["0.2.0", "July 2026", 11],
      ["0.1.0 beta prep", "July 2026", 38],
    ]);
    expect(latestVersion).toBe(appVersion);
    expect(latestVersion).toBe("0.2.9");
  });

  it("has plain-text items, each once in its release", () => {
    for (const e of changelog) {
      expect(new Set(e.items).size).toBe(e.items.length);
      for (const item of e.items) expect(item).toMatch(/^[^<>]+[.!?]$/);
    }
  });
});

describe("whatsNewEntries", () => {
  const cases: [string, string | undefined, string[]][] = [
    ["after 0.2.7: the two newer releases, newest first", "0.2.7", ["0.2.9", "0.2.8"]],
    ["an unknown version: the newest only", "0.0.3", ["0.2.9"]],
    ["any other text: the newest only", "beta", ["0.2.9"]],
    ["the newest version: nothing", "0.2.9", []],
    ["no version: the newest only", undefined, ["0.2.9"]],
    ["an empty version: the newest only", "", ["0.2.9"]],
    ["the oldest: all ten after it", "0.1.0 beta prep", changelog.slice(0, 10).map((e) => e.version)],
  ];
  it.each(cases)("%s", (_name, since, versions) => {
    expect(whatsNewEntries(since).map((e) => e.version)).toEqual(versions);
  });
});

describe("whatsNewAtStart", () => {
  const cases: [string, unknown, ReturnType<typeof whatsNewAtStart>][] = [
    ["a first run stores the version and shows nothing", null, { store: { seen: "0.2.9" }, open: false }],
    ["an unreadable record counts as a first run", { seen: 7 }, { store: { seen: "0.2.9" }, open: false }],
    [
      "after an update: open since the stored one",
      { seen: "0.2.7" },
      { store: { seen: "0.2.9" }, open: true, since: "0.2.7" },
    ],
    ["the same version: nothing", { seen: "0.2.9" }, { store: null, open: false }],
  ];
  it.each(cases)("%s", (_name, stored, rule) => {
    expect(whatsNewAtStart(stored)).toEqual(rule);
  });
});

describe("the skipped version", () => {
  it("is stored in the envelope, replaced by a later skip, and null when unreadable", () => {
    expect(skippedVersion()).toBeNull();
    skipVersion("0.3.0");
    expect(JSON.parse(localStorage.getItem(updateSkipKey)!)).toEqual({ v: 1, data: { version: "0.3.0" } });
    skipVersion("0.3.1");
    expect(skippedVersion()).toBe("0.3.1");
    localStorage.setItem(updateSkipKey, "{broken");
    expect(skippedVersion()).toBeNull();
  });

  const offers: [string | null, string | null, boolean][] = [
    ["0.3.0", "0.3.0", false],
    ["0.3.1", "0.3.0", true],
    ["0.3.0", null, true],
    [null, null, false],
    ["", null, false],
  ];
  it.each(offers)("offered %j with %j skipped: %j", (offered, skipped, shown) => {
    expect(shouldOfferUpdate(offered, skipped)).toBe(shown);
  });
});

describe("formatReleaseDate", () => {
  const cases: [string, string, string, string | null][] = [
    ["a bare day stays that day west of UTC", "2026-10-05", "America/Los_Angeles", "October 5, 2026"],
    ["a bare day stays that day east of UTC", "2026-10-05", "Pacific/Auckland", "October 5, 2026"],
    ["an instant shows the local day", "2026-10-05T02:00:00Z", "America/New_York", "October 4, 2026"],
    ["the same instant further east", "2026-10-05T02:00:00Z", "Europe/Berlin", "October 5, 2026"],
    [
      "a text the reader rejects but that begins with a day",
      "2026-10-05 09:30:00.0 +00:00:00",
      "America/Chicago",
      "October 5, 2026",
    ],
    ["no day at the start", "soon", "UTC", null],
    ["an impossible day", "2026-02-30", "UTC", null],
    ["empty", "", "UTC", null],
  ];
  it.each(cases)("%s", (_name, text, zone, shown) => {
    expect(formatReleaseDate(text, "en-US", zone)).toBe(shown);
  });

  it("answers null for no text", () => {
    expect(formatReleaseDate(undefined)).toBeNull();
  });
});

describe("openLink", () => {
  it("asks the core inside the program and opens a new tab in a browser", async () => {
    const invoke = vi.fn(async () => null);
    const openWindow = vi.fn();
    await openLink("changelog", { desktop: true, invoke, openWindow });
    expect(invoke).toHaveBeenCalledWith("open_link", { target: "changelog" });
    expect(openWindow).not.toHaveBeenCalled();
    await openLink("website", { desktop: false, invoke, openWindow });
    expect(openWindow).toHaveBeenCalledWith(sitePageUrl("website"), "_blank", "noopener,noreferrer");
  });

  it("swallows a failure", async () => {
    const invoke = vi.fn(async () => Promise.reject(new Error("The site address is not a web address.")));
    await expect(openLink("support", { desktop: true, invoke, openWindow: vi.fn() })).resolves.toBeUndefined();
  });

  it("puts the pages under the site's address", () => {
    expect(sitePageUrl("website", "https://site.example/")).toBe("https://site.example/");
    expect(sitePageUrl("changelog", "https://site.example/")).toBe("https://site.example/changelog");
    expect(sitePageUrl("support", "https://site.example")).toBe("https://site.example/support");
  });
});
