// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  callPartChars,
  callParts,
  currentWindowLabel,
  inlineCallChars,
  invoke,
  isDesktop,
  listen,
  subscribe,
} from "./core";
import { installFakeCore, type FakeCore } from "./testing/fakeCore";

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
    expect(handler.postMessage).toHaveBeenCalledWith(JSON.stringify({ cmd: "a", args: {} }));
  });

  it("sends large calls in parts through the program's scheme and takes large answers in parts", async () => {
    // The script-message handler takes the small calls; fetch stands for the scheme.
    const posted: unknown[] = [];
    const fetched: { path: string; init?: RequestInit }[] = [];
    const big = "x".repeat(inlineCallChars);
    const answer = JSON.stringify({ ok: true, value: ["a", big] });
    const failure = JSON.stringify({ ok: false, error: "The database refused the statement: no such table: x." });
    // Kept answers in parts as the core cuts them (anywhere, for the page).
    const kept: Record<number, string[]> = {
      7: [answer.slice(0, 100), answer.slice(100, 200000), answer.slice(200000)],
      8: [failure],
    };
    let refuseSecondPart = false;
    (host.webkit as { messageHandlers: Record<string, unknown> }).messageHandlers.vmcore = {
      postMessage: async (text: string) => {
        const { cmd, args } = JSON.parse(text) as { cmd: string; args: { kept: number; part: number } };
        posted.push(cmd);
        if (cmd === "vm:kept-part") {
          const piece = kept[args.kept]?.[args.part];
          if (piece === undefined) throw new Error("That answer is not kept for this page.");
          return piece;
        }
        if (cmd === "small-call-large-answer") return JSON.stringify({ ok: true, kept: 7, parts: 3 });
        if (cmd === "kept-failure") return JSON.stringify({ ok: true, kept: 8, parts: 1 });
        if (cmd === "gone") return JSON.stringify({ ok: true, kept: 9, parts: 2 });
        return JSON.stringify({ ok: true, value: "small" });
      },
    };
    const realFetch = globalThis.fetch;
    globalThis.fetch = (async (path: string, init?: RequestInit) => {
      fetched.push({ path, init });
      const part = /^\/__vm\/call\/(\d+)\/(\d+)\/(\d+)$/.exec(path);
      if (part) {
        const [k, n] = [Number(part[2]), Number(part[3])];
        if (refuseSecondPart && k === 1)
          return new Response(JSON.stringify({ ok: false, error: "The call is too large." }));
        if (k < n - 1) return new Response(JSON.stringify({ ok: true, value: null }));
        const whole = fetched.filter((f) => f.path.startsWith(`/__vm/call/${part[1]}/`)).map((f) => f.init?.body);
        return new Response(JSON.stringify({ ok: true, value: { parts: n, text: whole.join("") } }));
      }
      return new Response("", { status: 404 });
    }) as typeof fetch;
    try {
      await expect(invoke("ping")).resolves.toBe("small");
      // A call whose text is over the limit goes in parts, which join to exactly its text.
      const text = JSON.stringify({ cmd: "plugin:sql|execute", args: { v: big } });
      const got = await invoke<{ parts: number; text: string }>("plugin:sql|execute", { v: big });
      expect(got.text).toBe(text);
      expect(got.parts).toBe(Math.ceil(text.length / callPartChars));
      expect(fetched.every((f) => f.init?.method === "POST")).toBe(true);
      // One just under the limit still goes as a script message.
      const under = "y".repeat(inlineCallChars - JSON.stringify({ cmd: "c", args: { v: "" } }).length);
      fetched.length = 0;
      await expect(invoke("c", { v: under })).resolves.toBe("small");
      expect(fetched).toHaveLength(0);
      // A part the core refuses ends the call with the core's sentence.
      refuseSecondPart = true;
      await expect(invoke("plugin:sql|execute", { v: big.repeat(5) })).rejects.toThrow("The call is too large.");
      expect(fetched).toHaveLength(2);
      // A kept answer is taken part by part through the script messages; a kept failure still fails.
      posted.length = 0;
      await expect(invoke("small-call-large-answer")).resolves.toEqual(["a", big]);
      await expect(invoke("kept-failure")).rejects.toThrow("The database refused the statement: no such table: x.");
      await expect(invoke("gone")).rejects.toThrow("The core's answer could not be fetched.");
      expect(posted).toEqual([
        "small-call-large-answer",
        "vm:kept-part",
        "vm:kept-part",
        "vm:kept-part",
        "kept-failure",
        "vm:kept-part",
        "gone",
        "vm:kept-part",
      ]);
    } finally {
      globalThis.fetch = realFetch;
    }
  });

  it("cuts a large call into parts without splitting a surrogate pair", () => {
    const clef = "\u{1d11e}"; // two UTF-16 code units
    const cases: [string, number, string[]][] = [
      ["abcdef", 4, ["abcd", "ef"]],
      ["abc" + clef + "def", 4, ["abc", clef + "de", "f"]],
      [clef + clef + clef, 3, [clef, clef, clef]],
      ["", 4, []],
    ];
    for (const [text, size, parts] of cases) {
      const got = callParts(text, size);
      expect(got).toEqual(parts);
      expect(got.join("")).toBe(text);
      for (const p of got) expect(/^[\udc00-\udfff]|[\ud800-\udbff]$/.test(p)).toBe(false);
    }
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
