import { describe, expect, it, vi } from "vitest";
import { UpdateHost, checkFailedText, installFailedText, latestText, type UpdateHostDeps } from "./update-host";
import type { FacilityOffer } from "./updater";

function host(over: Partial<UpdateHostDeps> = {}) {
  const stored: { whatsNew: unknown; skip: string | null } = { whatsNew: { seen: "0.2.9" }, skip: null };
  const notes: [string, string][] = [];
  const deps: UpdateHostDeps = {
    desktop: true,
    check: async () => null,
    install: async () => undefined,
    notify: (m, t) => notes.push([m, t]),
    readWhatsNew: () => stored.whatsNew,
    writeWhatsNew: (r) => {
      stored.whatsNew = r;
    },
    skippedVersion: () => stored.skip,
    skipVersion: (v) => {
      stored.skip = v;
    },
    ...over,
  };
  return { h: new UpdateHost(deps), stored, notes };
}

const offer = (version: string): FacilityOffer => ({ version, body: "  Faster charts.\n", date: "2026-11-02", rid: 4 });

describe("UpdateHost at start", () => {
  it("opens What's new after an update and stores the running version at once", async () => {
    const { h, stored } = host();
    stored.whatsNew = { seen: "0.2.7" };
    await h.start();
    expect(h.state.whatsNewOpen).toBe(true);
    expect(h.state.whatsNewSince).toBe("0.2.7");
    expect(stored.whatsNew).toEqual({ seen: "0.2.9" });
  });

  it("shows nothing on a first run", async () => {
    const { h, stored } = host();
    stored.whatsNew = null;
    await h.start();
    expect(h.state.whatsNewOpen).toBe(false);
    expect(stored.whatsNew).toEqual({ seen: "0.2.9" });
  });

  // With 0.3.0 skipped: a quiet check offered 0.3.0 shows nothing, one offered 0.3.1
  // shows the dialog, a check by hand offered 0.3.0 shows it too.
  const skipCases: [string, "start" | "hand", string, boolean][] = [
    ["a quiet check offered the skipped 0.3.0 stays quiet", "start", "0.3.0", false],
    ["a quiet check offered 0.3.1 shows it", "start", "0.3.1", true],
    ["a check by hand offered the skipped 0.3.0 shows it", "hand", "0.3.0", true],
  ];
  it.each(skipCases)("%s", async (_name, how, version, shown) => {
    const { h, stored } = host({ check: async () => offer(version) });
    stored.skip = "0.3.0";
    if (how === "start") await h.start();
    else await h.checkByHand();
    expect(h.state.info?.version ?? null).toBe(shown ? version : null);
  });

  it("asks the updater only inside the program, and keeps a failing quiet check quiet", async () => {
    const check = vi.fn(async () => offer("0.3.1"));
    const outside = host({ desktop: false, check });
    await outside.h.start();
    expect(check).not.toHaveBeenCalled();
    const failing = host({ check: async () => Promise.reject(new Error("manifest unreadable")) });
    await failing.h.start();
    expect(failing.h.state.info).toBeNull();
    expect(failing.notes).toEqual([]);
  });

  it("shows the offer's trimmed notes and its date", async () => {
    const { h } = host({ check: async () => offer("0.3.1") });
    await h.start();
    expect(h.state.info).toEqual({ version: "0.3.1", notes: "Faster charts.", date: "2026-11-02" });
  });
});

describe("UpdateHost menu and buttons", () => {
  it("opens What's new with the newest entry only, and About", () => {
    const { h } = host();
    expect(h.menu("whatsnew")).toBe(true);
    expect(h.state).toMatchObject({ whatsNewOpen: true, whatsNewSince: undefined });
    h.menu("about");
    expect(h.state.aboutOpen).toBe(true);
    expect(h.menu("feedback")).toBe(false);
  });

  it("tells the outcome of a check by hand", async () => {
    const none = host();
    await none.h.checkByHand();
    expect(none.notes).toEqual([[latestText, "success"]]);
    const failing = host({ check: async () => Promise.reject(new Error("offline")) });
    await failing.h.checkByHand();
    expect(failing.notes).toEqual([[checkFailedText, "error"]]);
  });

  it("installs the offer while busy; a failure clears busy, tells it and keeps the dialog", async () => {
    let fail: (e: Error) => void = () => undefined;
    const install = vi.fn(() => new Promise<void>((_res, rej) => (fail = rej)));
    const { h, notes } = host({ check: async () => offer("0.3.1"), install });
    await h.checkByHand();
    const pending = h.updateNow();
    expect(h.state.busy).toBe(true);
    expect(install).toHaveBeenCalledWith(offer("0.3.1"));
    h.remindLater();
    h.skip();
    void h.updateNow();
    expect(install).toHaveBeenCalledTimes(1);
    expect(h.state.info?.version).toBe("0.3.1");
    fail(new Error("signature does not verify"));
    await pending;
    expect(h.state.busy).toBe(false);
    expect(h.state.info?.version).toBe("0.3.1");
    expect(notes).toEqual([[installFailedText, "error"]]);
  });

  it("remind later stores nothing; skip stores the offered version", async () => {
    const { h, stored } = host({ check: async () => offer("0.3.1") });
    await h.checkByHand();
    h.remindLater();
    expect(h.state.info).toBeNull();
    expect(stored.skip).toBeNull();
    await h.checkByHand();
    h.skip();
    expect(h.state.info).toBeNull();
    expect(stored.skip).toBe("0.3.1");
  });
});
