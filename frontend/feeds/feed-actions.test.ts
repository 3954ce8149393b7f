// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { invoke, isDesktop } from "../core/core";
import { installFakeCore, type FakeCore } from "../core/testing/fakeCore";
import { createFeedActions, ibRetryIntervalMs, ibStopRecheckMs, type KeyStorePort } from "./feed-actions";
import { feedStopEvent, patchFeeds, readFeeds, type FeedId } from "./feeds-record";
import { runIbDoctorWith } from "./ib-guidance";
import { createIbRequests } from "./ib-requests";
import { createFeedStatus } from "./presence";
import { ibJoinEvent } from "../store/stores";

const NOW = Date.UTC(2026, 2, 16, 15, 0);
const refused = (port: number) => `Could not connect to 127.0.0.1:${port}: Connection refused`;

/** A key store in memory; `fail` makes the named operation throw. */
function memoryStore(initial = "") {
  const s = {
    key: initial,
    fail: new Set<string>(),
    async read() {
      if (s.fail.has("read")) throw new Error("read failed");
      return s.key;
    },
    async save(k: string) {
      if (s.fail.has("save")) throw new Error("the keyring is locked");
      s.key = k;
    },
    async clear() {
      if (s.fail.has("clear")) throw new Error("the keyring is locked");
      s.key = "";
    },
  };
  return s;
}

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

describe("feed actions", () => {
  let core: FakeCore;
  let store: ReturnType<typeof memoryStore> | null;
  let notices: string[];
  let events: [string, unknown][];

  function setup() {
    const status = createFeedStatus({ invoke, isDesktop, setInterval: () => 0, log: { warn: () => undefined } });
    const ib = createIbRequests({
      invoke,
      sleep: (ms) => new Promise((r) => setTimeout(r, ms)),
      now: () => NOW,
      isDesktop,
      windowLabel: () => "main",
    });
    const actions = createFeedActions({
      invoke,
      isDesktop,
      setTimeout: (fn, ms) => setTimeout(fn, ms),
      clearTimeout: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
      getFeedConn: status.getFeedConn,
      setFeedConn: status.setFeedConn,
      getFeedPresence: status.getFeedPresence,
      refreshFeedPresence: status.refreshFeedPresence,
      connectIb: ib.connectIb,
      setHeldIbEndpoint: ib.setHeldIbEndpoint,
      disconnectIb: ib.disconnectIb,
      runIbDoctor: (endpoint) =>
        runIbDoctorWith(
          { invoke, isDesktop, now: () => NOW, clientId: () => 7, appVersion: async () => "0.2.9" },
          endpoint,
        ),
      openKeyStore: async () => store as KeyStorePort | null,
      readFeeds,
      patchFeeds,
      announceFeedStop: (feed: FeedId) => notices.push(`stop:${feed}`),
      announceFeedUp: (feed: FeedId) => notices.push(`up:${feed}`),
      fire: (name, detail) => events.push([name, detail]),
    });
    return { status, ib, actions, conn: () => status.getFeedConn() };
  }

  const calls = (cmd: string) => core.callsOf(cmd).length;

  beforeEach(() => {
    vi.useFakeTimers();
    localStorage.clear();
    store = memoryStore();
    notices = [];
    events = [];
    core = installFakeCore(window);
    core.answer("ib_direct_status", { connected: false });
    core.answer("db_live_status", { running: false });
    core.answer("rth_live_status", { running: false });
    core.answer("ib_direct_disconnect", null);
    core.answer("db_live_stop", null);
    core.answer("ib_doctor_check", { ports: [4002, 7497, 4001, 7496].map((port) => ({ port, tcp: "refused" })) });
  });
  afterEach(() => {
    core.uninstall();
    vi.useRealTimers();
  });

  describe("Interactive Brokers", () => {
    it("probes on the first failure and on a changed error, not on the same error again; one retry timer", async () => {
      const { actions, conn } = setup();
      let reason = "Connection refused";
      core.answer("ib_direct_connect", (a) => {
        throw new Error(`Could not connect to 127.0.0.1:${a.port}: ${reason}`);
      });
      actions.connectFeed("ib");
      await vi.advanceTimersByTimeAsync(0);
      expect(conn().ib).toMatchObject({ phase: "failed", retrying: true, checking: false });
      expect(conn().ib.error).toContain("Could not connect to IB Gateway or TWS on 127.0.0.1 (ports 4002, 7497");
      expect(calls("ib_doctor_check")).toBe(1);
      expect((conn().ib.probe as { liveError?: string }).liveError).toBe(conn().ib.error);
      expect(vi.getTimerCount()).toBe(1);

      await vi.advanceTimersByTimeAsync(ibRetryIntervalMs);
      expect(calls("ib_direct_connect")).toBe(8);
      expect(calls("ib_doctor_check")).toBe(1); // the same error: no new probe
      expect(vi.getTimerCount()).toBe(1);

      reason = "No answer within 3 seconds (timed out)";
      await vi.advanceTimersByTimeAsync(ibRetryIntervalMs);
      expect(calls("ib_doctor_check")).toBe(2);

      // A second Connect while failed starts a new attempt; the old timer is gone.
      actions.connectFeed("ib");
      await vi.advanceTimersByTimeAsync(0);
      expect(vi.getTimerCount()).toBe(1);
    });

    it("Cancel, then the pending connect succeeds: nothing changes", async () => {
      const { actions, conn, ib } = setup();
      const answer = deferred<null>();
      core.answer("ib_direct_connect", () => answer.promise);
      actions.connectFeed("ib");
      expect(conn().ib.phase).toBe("connecting");
      actions.cancelFeedConnect("ib");
      answer.resolve(null);
      await vi.advanceTimersByTimeAsync(0);
      expect(conn().ib).toMatchObject({ phase: "off", retrying: false, checking: false });
      expect(conn().ib.port).toBeUndefined();
      expect(notices).toEqual([]);
      expect(events).toEqual([]);
      expect(ib.heldIbEndpoint()).toBeNull();
    });

    it("a success announces the feed, joins this window and keeps the endpoint", async () => {
      patchFeeds({ ibEndpoint: " 10.0.0.5:4001 " });
      const { actions, conn, ib } = setup();
      core.answer("ib_direct_connect", null);
      actions.connectFeed("ib");
      await vi.advanceTimersByTimeAsync(0);
      expect(conn().ib).toMatchObject({ phase: "on", port: 4001, endpoint: "10.0.0.5:4001" });
      expect(core.callsOf("ib_direct_connect")[0].args).toEqual({ host: "10.0.0.5", port: 4001, clientId: 7 });
      expect(ib.heldIbEndpoint()).toBe("10.0.0.5:4001");
      expect(events).toEqual([[ibJoinEvent, undefined]]);
      expect(notices).toEqual(["up:ib"]);
    });

    it("Check again probes once while failed and not while a probe runs", async () => {
      const { actions } = setup();
      core.answer("ib_direct_connect", (a) => {
        throw new Error(refused(Number(a.port)));
      });
      const probe = deferred<unknown>();
      core.answer("ib_doctor_check", () => probe.promise);
      actions.connectFeed("ib");
      await vi.advanceTimersByTimeAsync(0);
      actions.checkIbAgain("ib"); // the first probe still runs
      expect(calls("ib_doctor_check")).toBe(1);
      probe.resolve({ ports: [] });
      await vi.advanceTimersByTimeAsync(0);
      actions.checkIbAgain("ib");
      actions.checkIbAgain("databento");
      await vi.advanceTimersByTimeAsync(0);
      expect(calls("ib_doctor_check")).toBe(2);
    });

    it("a stop re-checks after 1.5 s and drops a connection another window finished meanwhile", async () => {
      const { actions, conn } = setup();
      core.answer("ib_direct_connect", null);
      actions.connectFeed("ib");
      await vi.advanceTimersByTimeAsync(0);
      actions.stopFeed("ib");
      expect(conn().ib.phase).toBe("off");
      expect(notices).toEqual(["up:ib", "stop:ib"]);
      await vi.advanceTimersByTimeAsync(0);
      expect(calls("ib_direct_disconnect")).toBe(1);
      // The other window's connect lands within the 1.5 s.
      core.answer("ib_direct_status", { connected: true });
      await vi.advanceTimersByTimeAsync(ibStopRecheckMs);
      expect(calls("ib_direct_disconnect")).toBe(2);
    });

    it("a stop that finds nothing connected disconnects once", async () => {
      const { actions } = setup();
      actions.stopFeed("ib");
      await vi.advanceTimersByTimeAsync(ibStopRecheckMs);
      expect(calls("ib_direct_disconnect")).toBe(1);
      expect(calls("ib_direct_status")).toBeGreaterThanOrEqual(2); // the presence refresh and the re-check
    });

    it("a stop notice from another window ends the retries here", async () => {
      const { actions, conn, ib } = setup();
      core.answer("ib_direct_connect", (a) => {
        throw new Error(refused(Number(a.port)));
      });
      actions.connectFeed("ib");
      await vi.advanceTimersByTimeAsync(0);
      ib.setHeldIbEndpoint("");
      expect(actions.handleRemoteStop(JSON.stringify({ feed: "ib", at: 1, n: 1, from: "chart-2" }))).toBe("ib");
      expect(conn().ib).toMatchObject({ phase: "off", retrying: false, checking: false });
      expect(ib.heldIbEndpoint()).toBeNull();
      expect(events).toEqual([[feedStopEvent, { feed: "ib" }]]);
      const before = calls("ib_direct_connect");
      await vi.advanceTimersByTimeAsync(3 * ibRetryIntervalMs);
      expect(calls("ib_direct_connect")).toBe(before);
      expect(vi.getTimerCount()).toBe(0);
    });

    it.each([["not json"], [JSON.stringify({ feed: "iqfeed" })], [null]])("ignores the notice %j", (text) => {
      const { actions } = setup();
      expect(actions.handleRemoteStop(text)).toBeNull();
      expect(actions.handleRemoteUp(text)).toBeNull();
      expect(events).toEqual([]);
    });
  });

  describe("Databento key", () => {
    const ok = { status: 200, body: "{}" };

    it.each<[string, () => void, unknown]>([
      ["a 2xx answer", () => core.answer("databento_fetch", { status: 204 }), { ok: true }],
      [
        "a refused key",
        () => core.answer("databento_fetch", { status: 401, body: "" }),
        {
          ok: false,
          error: "Databento did not accept that API key. Check the key in your Databento account and paste it again.",
        },
      ],
      [
        "no entitlement",
        () => core.answer("databento_fetch", { status: 403 }),
        {
          ok: false,
          error:
            "Your Databento account is not entitled to this dataset (GLBX.MDP3). Check your Databento subscription.",
        },
      ],
      ["a missing status", () => core.answer("databento_fetch", {}), { ok: false, error: "Databento 0: " }],
      [
        "a failed call",
        () => core.fail("databento_fetch", "connection reset"),
        { ok: false, error: "Could not reach Databento: connection reset" },
      ],
    ])("checks a key: %s", async (_name, arrange, expected) => {
      const { actions } = setup();
      arrange();
      expect(await actions.checkDatabentoKey("db-KEY")).toEqual(expected);
      expect(core.callsOf("databento_fetch")[0].args).toEqual({
        method: "GET",
        path: "metadata.get_dataset_range",
        params: [["dataset", "GLBX.MDP3"]],
        key: "db-KEY",
      });
    });

    it("without a typed key and none saved goes back to off and sends nothing", async () => {
      const { actions, conn } = setup();
      await actions.connectDatabento();
      expect(conn().databento).toMatchObject({ phase: "off", keySaved: false });
      expect(calls("databento_fetch")).toBe(0);
      store = null;
      await actions.connectDatabento();
      expect(conn().databento.keySaved).toBeNull();
    });

    it("a typed key is checked, saved and announced", async () => {
      const { actions, conn } = setup();
      core.answer("databento_fetch", ok);
      await actions.connectDatabento("  db-new  ");
      expect(store!.key).toBe("db-new");
      expect(conn().databento).toMatchObject({ phase: "on", ready: true, keySaved: true, oldKeyStreaming: false });
      expect(notices).toEqual(["up:databento"]);
    });

    it.each<["on" | "off"]>([["on"], ["off"]])(
      "a refused typed key while another is saved goes back to %s with the field open",
      async (phase) => {
        store = memoryStore("db-saved");
        const { actions, conn, status } = setup();
        status.setFeedConn("databento", { phase, ready: phase === "on" });
        core.answer("databento_fetch", { status: 401, body: "" });
        await actions.connectDatabento("db-typo");
        expect(conn().databento).toMatchObject({ phase, keyEditing: true });
        expect(conn().databento.error).toMatch(/^Databento did not accept that API key/);
        expect(store!.key).toBe("db-saved");
      },
    );

    it("a refused typed key with none saved fails", async () => {
      const { actions, conn } = setup();
      core.answer("databento_fetch", { status: 429 });
      await actions.connectDatabento("db-x");
      expect(conn().databento).toMatchObject({
        phase: "failed",
        error: "Databento is rate limiting these requests. Wait a minute and try again.",
      });
    });

    it.each<[string, () => void, string]>([
      [
        "no local store",
        () => (store = null),
        "Local history is unavailable, so the key cannot be saved on this machine.",
      ],
      ["a refused save", () => store!.fail.add("save"), "Could not save the key: the keyring is locked"],
    ])("a typed key with %s fails", async (_name, arrange, error) => {
      const { actions, conn } = setup();
      core.answer("databento_fetch", ok);
      arrange();
      await actions.connectDatabento("db-new");
      expect(conn().databento).toMatchObject({ phase: "failed", error });
    });

    it("replacing a saved key while a live session runs notes the old key", async () => {
      store = memoryStore("db-old");
      const { actions, conn } = setup();
      core.answer("databento_fetch", ok);
      core.answer("db_live_status", { running: true });
      await actions.connectDatabento("db-new");
      expect(conn().databento).toMatchObject({ phase: "on", oldKeyStreaming: true });
    });

    it.each<[string, (a: ReturnType<typeof setup>["actions"]) => void]>([
      ["Cancel", (a) => a.cancelFeedConnect("databento")],
      ["a stop notice from another window", (a) => a.handleRemoteStop(JSON.stringify({ feed: "databento" }))],
      ["Disconnect", (a) => a.stopFeed("databento")],
    ])("%s during the key check keeps the feed off", async (_name, act) => {
      store = memoryStore("db-saved");
      const { actions, conn } = setup();
      const answer = deferred<unknown>();
      core.answer("databento_fetch", () => answer.promise);
      const running = actions.connectDatabento();
      await vi.advanceTimersByTimeAsync(0);
      expect(calls("databento_fetch")).toBe(1);
      act(actions);
      answer.resolve(ok);
      await running;
      expect(conn().databento.phase).toBe("off");
      expect(conn().databento.ready).not.toBe(true);
      expect(notices).not.toContain("up:databento");
    });

    it("a Rithmic stop notice leaves a running key check alone", async () => {
      store = memoryStore("db-saved");
      const { actions, conn } = setup();
      const answer = deferred<unknown>();
      core.answer("databento_fetch", () => answer.promise);
      const running = actions.connectDatabento();
      await vi.advanceTimersByTimeAsync(0);
      actions.handleRemoteStop(JSON.stringify({ feed: "rithmic" }));
      answer.resolve(ok);
      await running;
      expect(conn().databento).toMatchObject({ phase: "on", ready: true });
    });

    it("a stop notice turns an on feed off; an up notice connects only a feed that is off", async () => {
      store = memoryStore("db-saved");
      const { actions, conn } = setup();
      core.answer("databento_fetch", ok);
      await actions.connectDatabento();
      expect(conn().databento.phase).toBe("on");
      actions.handleRemoteUp(JSON.stringify({ feed: "databento" }));
      await vi.advanceTimersByTimeAsync(0);
      expect(calls("databento_fetch")).toBe(1);
      actions.handleRemoteStop(JSON.stringify({ feed: "databento" }));
      expect(conn().databento).toMatchObject({ phase: "off", ready: false });
      expect(events).toEqual([[feedStopEvent, { feed: "databento" }]]);
      actions.handleRemoteUp(JSON.stringify({ feed: "databento" }));
      await vi.advanceTimersByTimeAsync(0);
      expect(calls("databento_fetch")).toBe(2);
      expect(conn().databento).toMatchObject({ phase: "on", ready: true });
    });

    it("edits, cancels and removes the key", async () => {
      store = memoryStore("db-saved");
      const { actions, conn, status } = setup();
      status.setFeedConn("databento", { phase: "failed", error: "x" });
      actions.editDatabentoKey();
      expect(conn().databento).toMatchObject({ phase: "off", keyEditing: true });
      expect(conn().databento.error).toBeUndefined();
      actions.cancelDatabentoKeyEdit();
      expect(conn().databento.keyEditing).toBe(false);
      patchFeeds({ auto: { databento: true } });
      await actions.removeDatabentoKey();
      expect(store!.key).toBe("");
      expect(readFeeds().auto).toEqual({ databento: false });
      expect(conn().databento).toMatchObject({ phase: "off", keySaved: false, keyEditing: false });
      expect(notices).toEqual(["stop:databento"]);
      await vi.advanceTimersByTimeAsync(0);
      expect(calls("db_live_stop")).toBe(1);
    });

    it.each<[string, () => void, string]>([
      [
        "no local store",
        () => (store = null),
        "Could not remove the key: local history is unavailable on this machine",
      ],
      ["a refused clear", () => store!.fail.add("clear"), "Could not remove the key: the keyring is locked"],
    ])("removing the key with %s fails", async (_name, arrange, error) => {
      const { actions, conn } = setup();
      arrange();
      await actions.removeDatabentoKey();
      expect(conn().databento).toMatchObject({ phase: "failed", error });
    });

    it("knows whether a key is saved: true, false, or null when it cannot tell", async () => {
      const { actions, conn } = setup();
      expect(await actions.refreshDatabentoKeySaved()).toBe(false);
      store!.key = "db-1";
      expect(await actions.refreshDatabentoKeySaved()).toBe(true);
      store!.fail.add("read");
      expect(await actions.refreshDatabentoKeySaved()).toBeNull();
      core.uninstall(); // a plain browser
      expect(await actions.refreshDatabentoKeySaved()).toBeNull();
      expect(conn().databento.keySaved).toBeNull();
      core = installFakeCore(window);
    });
  });
});
