// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { currentWindowLabel, invoke, isDesktop, listen, subscribe } from "./core";
import { installFakeCore, type FakeCore } from "./fake-core";

type Host = Record<string, unknown>;
const host = window as unknown as Host;

function deferred<T = void>() {
  let resolve!: (v: T) => void;
  let reject!: (e: Error) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const flush = () => new Promise((r) => setTimeout(r, 0));

describe("outside the program", () => {
  it("is not the desktop, labels itself main and refuses commands with a sentence", async () => {
    expect(isDesktop()).toBe(false);
    expect(currentWindowLabel()).toBe("main");
    await expect(invoke("ping")).rejects.toThrow("The desktop core is not available.");
  });

  it("still delivers events dispatched on the page, without asking a core", async () => {
    const seen: unknown[] = [];
    const off = await listen("vm-menu", (p) => seen.push(p));
    (host.__vmCore as { dispatch(n: string, p: unknown): void }).dispatch("vm-menu", "about");
    off();
    (host.__vmCore as { dispatch(n: string, p: unknown): void }).dispatch("vm-menu", "again");
    expect(seen).toEqual(["about"]);
  });
});

describe("window label", () => {
  afterEach(() => {
    delete host.__VM_WINDOW__;
  });
  const cases: [string, unknown, string][] = [
    ["a given label", { label: "chart-3" }, "chart-3"],
    ["an empty label", { label: "" }, "main"],
    ["a label that is not text", { label: 7 }, "main"],
    ["metadata without a label", {}, "main"],
    ["metadata that is null", null, "main"],
  ];
  it.each(cases)("%s", (_name, meta, expected) => {
    host.__VM_WINDOW__ = meta;
    expect(currentWindowLabel()).toBe(expected);
  });
  it("metadata whose reading throws", () => {
    Object.defineProperty(host, "__VM_WINDOW__", {
      configurable: true,
      get() {
        throw new Error("no");
      },
    });
    expect(currentWindowLabel()).toBe("main");
  });
});

describe("inside the program", () => {
  let fake: FakeCore;
  beforeEach(() => {
    fake = installFakeCore(window, { label: "chart-2" });
  });
  afterEach(() => fake.uninstall());

  it("answers commands with the core's value and rejects with its sentence", async () => {
    expect(isDesktop()).toBe(true);
    expect(currentWindowLabel()).toBe("chart-2");
    await expect(invoke("ping")).resolves.toBe("TolvaneProfile core online");
    fake.answer("rth_live_status", (args) => ({ echoed: args.owner }));
    await expect(invoke("rth_live_status", { owner: "chart-2" })).resolves.toEqual({ echoed: "chart-2" });
    fake.fail("ib_bars", "Interactive Brokers is not connected.");
    await expect(invoke("ib_bars", {})).rejects.toThrow("Interactive Brokers is not connected.");
    await expect(invoke("no_such")).rejects.toThrow("Command no_such not found");
    expect(fake.calls.map((c) => c.cmd)).toEqual(["ping", "rth_live_status", "ib_bars", "no_such"]);
    expect(fake.callsOf("rth_live_status")[0].args).toEqual({ owner: "chart-2" });
  });

  it("turns answers it cannot read into one sentence", async () => {
    const replies: unknown[] = ["not json", JSON.stringify({ value: 1 }), 42, JSON.stringify({ ok: false })];
    const handler = { postMessage: vi.fn(async () => replies.shift()) };
    (host.webkit as { messageHandlers: Record<string, unknown> }).messageHandlers.vmcore = handler;
    await expect(invoke("a")).rejects.toThrow("The core sent an answer that could not be read.");
    await expect(invoke("a")).rejects.toThrow("The core sent an answer that could not be read.");
    await expect(invoke("a")).rejects.toThrow("The core sent an answer that could not be read.");
    await expect(invoke("a")).rejects.toThrow("The command failed.");
    expect(handler.postMessage).toHaveBeenCalledWith({ cmd: "a", args: {} });
  });

  it("registers an event once for all its handlers and drops it with the last", async () => {
    const a: unknown[] = [];
    const b: unknown[] = [];
    const offA = await listen<string>("vm-menu", (p) => a.push(p));
    const offB = await listen<string>("vm-menu", (p) => b.push(p));
    expect(fake.callsOf("plugin:event|listen")).toHaveLength(1);
    expect(fake.emit("vm-menu", "about")).toBe(true);
    offA();
    offA(); // a second call changes nothing
    expect(fake.emit("vm-menu", "whatsnew")).toBe(true);
    expect(fake.callsOf("plugin:event|unlisten")).toHaveLength(0);
    offB();
    await flush();
    expect(fake.callsOf("plugin:event|unlisten")).toHaveLength(1);
    expect(fake.emit("vm-menu", "late")).toBe(false);
    expect(a).toEqual(["about"]);
    expect(b).toEqual(["about", "whatsnew"]);
  });

  it("lets one handler function listen twice, each listen ending on its own", async () => {
    const seen: unknown[] = [];
    const h = (p: unknown) => seen.push(p);
    const off1 = await listen("vm-bar", h);
    const off2 = await listen("vm-bar", h);
    fake.emit("vm-bar", 1);
    off1();
    fake.emit("vm-bar", 2);
    off2();
    expect(seen).toEqual([1, 1, 2]);
  });

  it("ends a subscription that is dropped before the core has registered it", async () => {
    const gate = deferred<null>();
    fake.answerOnce("plugin:event|listen", () => gate.promise);
    const seen: unknown[] = [];
    const off = subscribe("vm-tick", (p) => seen.push(p));
    off();
    off();
    fake.listening.add("vm-tick"); // the core would deliver if it still thought we listened
    fake.emit("vm-tick", "early");
    gate.resolve(null);
    await flush();
    expect(seen).toEqual([]);
    expect(fake.callsOf("plugin:event|unlisten")).toHaveLength(1);
  });

  it("keeps a new listen working when the old one is dropped before its registration answered", async () => {
    const gate = deferred<null>();
    fake.answerOnce("plugin:event|listen", () => gate.promise);
    const off = subscribe("vm-bar", () => undefined);
    off();
    const seen: unknown[] = [];
    const again = await listen("vm-bar", (p) => seen.push(p));
    gate.resolve(null);
    await flush();
    // listen, unlisten, listen reached the core in that order, so it still listens.
    expect(fake.calls.filter((c) => c.cmd.startsWith("plugin:event")).map((c) => c.cmd)).toEqual([
      "plugin:event|listen",
      "plugin:event|unlisten",
      "plugin:event|listen",
    ]);
    expect(fake.emit("vm-bar", "x")).toBe(true);
    expect(seen).toEqual(["x"]);
    again();
  });

  it("rejects a listen the core refuses, and tries again on the next listen", async () => {
    fake.failOnce("plugin:event|listen", "Command plugin:event|listen not allowed by ACL");
    await expect(listen("vm-menu", () => undefined)).rejects.toThrow("not allowed by ACL");
    const errors: string[] = [];
    fake.failOnce("plugin:event|listen", "refused again");
    subscribe(
      "vm-menu",
      () => undefined,
      (e) => errors.push(e.message),
    );
    await flush();
    expect(errors).toEqual(["refused again"]);
    const seen: unknown[] = [];
    const off = await listen("vm-menu", (p) => seen.push(p));
    fake.emit("vm-menu", "ok");
    expect(seen).toEqual(["ok"]);
    off();
  });

  it("refuses event names the shell does not accept", async () => {
    await expect(listen("vm menu", () => undefined)).rejects.toThrow("An event name may hold only");
    expect(fake.callsOf("plugin:event|listen")).toHaveLength(0);
  });

  it("keeps delivering to the other handlers when one throws", async () => {
    const spy = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const seen: unknown[] = [];
    const off1 = await listen("vm-db-trades", () => {
      throw new Error("boom");
    });
    const off2 = await listen("vm-db-trades", (p) => seen.push(p));
    fake.emit("vm-db-trades", { storeKey: "ES:202512" });
    expect(seen).toEqual([{ storeKey: "ES:202512" }]);
    expect(spy).toHaveBeenCalled();
    off1();
    off2();
    spy.mockRestore();
  });
});
