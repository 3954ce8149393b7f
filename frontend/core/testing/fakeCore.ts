// A stand-in for the native core, for tests only (unit tests install it on the test
// window; the browser tests build this file into an init script). It speaks the same
// wire as the program: `webkit.messageHandlers.vmcore.postMessage` of the JSON text {cmd, args}
// answers a JSON text {ok, value} or {ok: false, error}, the label sits in
// `__VM_WINDOW__`, and events are delivered through `__vmCore.dispatch`.
//
// This file imports nothing so that it can be bundled on its own; the program's entry
// never imports it.

export type FakeArgs = Record<string, unknown>;

export interface FakeCall {
  cmd: string;
  args: FakeArgs;
  /** Order of arrival, from 1. */
  seq: number;
}

/** A scripted answer made by a function of the call (throw to fail; may be async). */
export type FakeAnswerFn = (args: FakeArgs, call: FakeCall) => unknown;
/** A scripted answer: a fixed value, or a function of the call. */
export type FakeAnswer = unknown;

export interface FakeCoreConfig {
  /** Window label to inject; null injects no window metadata. Default "main". */
  label?: string | null;
  /** Fixed answers by command name. */
  answers?: Record<string, unknown>;
  /** Error sentences by command name. */
  errors?: Record<string, string>;
  /** Labels of windows that already exist (the page's own label is always one). */
  windows?: string[];
  /** Answer of "plugin:app|version". Default "0.2.9". */
  version?: string;
  /**
   * A session id of the browser tests' SQL service: "plugin:sql|..." calls then go
   * to a real SQLite database of that session (the page's origin, POST /__e2e/sql).
   */
  sql?: string;
}

export interface FakeCore {
  readonly label: string | null;
  /** Every call in arrival order. */
  readonly calls: FakeCall[];
  /** Labels of the windows that exist, including the page's own. */
  readonly windows: Set<string>;
  /** Events the page has registered with "plugin:event|listen". */
  readonly listening: Set<string>;
  answer(cmd: string, fn: FakeAnswerFn): FakeCore;
  answer(cmd: string, value: unknown): FakeCore;
  fail(cmd: string, sentence: string): FakeCore;
  /** Answers only the next call of cmd, then falls back to the standing answer. */
  answerOnce(cmd: string, fn: FakeAnswerFn): FakeCore;
  answerOnce(cmd: string, value: unknown): FakeCore;
  failOnce(cmd: string, sentence: string): FakeCore;
  callsOf(cmd: string): FakeCall[];
  clearCalls(): void;
  /** Delivers an event as the core does; false when the page has not listened to it. */
  emit(event: string, payload?: unknown): boolean;
  uninstall(): void;
}

interface FakeHost {
  __VM_WINDOW__?: { label: string };
  __vmCore?: { dispatch(name: string, payload: unknown): void };
  webkit?: { messageHandlers?: Record<string, unknown> };
}

class FakeFailure {
  constructor(readonly sentence: string) {}
}

function copyJson<T>(value: T): T {
  return value === undefined ? value : (JSON.parse(JSON.stringify(value)) as T);
}

function textArg(args: FakeArgs, key: string, cmd: string): string {
  const v = args[key];
  if (typeof v !== "string" || v === "")
    throw new Error(`invalid args \`${key}\` for command \`${cmd}\`: expected a text`);
  return v;
}

export function installFakeCore(target: object = window, config: FakeCoreConfig = {}): FakeCore {
  const host = target as FakeHost;
  const label = config.label === undefined ? "main" : config.label;
  const calls: FakeCall[] = [];
  const windows = new Set<string>(config.windows ?? []);
  if (label) windows.add(label);
  const listening = new Set<string>();
  const standing = new Map<string, FakeAnswer | FakeFailure>();
  const queued = new Map<string, (FakeAnswer | FakeFailure)[]>();
  let seq = 0;

  const builtIns: Record<string, (args: FakeArgs) => unknown> = {
    ping: () => "TolvaneProfile core online",
    "plugin:event|listen": (args) => {
      listening.add(textArg(args, "event", "plugin:event|listen"));
      return null;
    },
    "plugin:event|unlisten": (args) => {
      listening.delete(textArg(args, "event", "plugin:event|unlisten"));
      return null;
    },
    "plugin:app|version": () => config.version ?? "0.2.9",
    "plugin:webview|get_all_webviews": () => [...windows].map((l) => ({ label: l, windowLabel: l })),
    "plugin:webview|create_webview_window": (args) => {
      const opts = (args.options ?? {}) as FakeArgs;
      const l = textArg(opts, "label", "plugin:webview|create_webview_window");
      if (windows.has(l)) throw new Error(`A window labelled ${l} already exists.`);
      windows.add(l);
      return null;
    },
    // The shell's own commands answer null.
    sync_view_menu: () => null,
    open_link: () => null,
    "plugin:process|exit": () => null,
    "plugin:process|restart": () => null,
  };
  const sqlSession = config.sql;
  if (sqlSession !== undefined) {
    for (const cmd of ["plugin:sql|load", "plugin:sql|execute", "plugin:sql|select", "plugin:sql|close"]) {
      builtIns[cmd] = async (args) => {
        const r = await fetch("/__e2e/sql", {
          method: "POST",
          headers: { "content-type": "application/json" },
          body: JSON.stringify({ session: sqlSession, cmd, args }),
        });
        const answer = (await r.json()) as { ok: boolean; value?: unknown; error?: string };
        if (!answer.ok) throw new Error(answer.error ?? "SQL call failed");
        return answer.value;
      };
    }
  }

  for (const [cmd, v] of Object.entries(config.answers ?? {})) standing.set(cmd, v);
  for (const [cmd, s] of Object.entries(config.errors ?? {})) standing.set(cmd, new FakeFailure(s));

  async function run(call: FakeCall): Promise<unknown> {
    const queue = queued.get(call.cmd);
    const scripted = queue && queue.length > 0 ? queue.shift() : standing.get(call.cmd);
    if (scripted instanceof FakeFailure) throw new Error(scripted.sentence);
    if (typeof scripted === "function") return await (scripted as FakeAnswerFn)(call.args, call);
    if (scripted !== undefined || standing.has(call.cmd)) return scripted;
    const builtIn = builtIns[call.cmd];
    if (builtIn) return builtIn(call.args);
    throw new Error(`Command ${call.cmd} not found`);
  }

  const vmcore = {
    async postMessage(message: unknown): Promise<string> {
      // The page sends its call as JSON text; older callers sent the object.
      let parsed: unknown = message;
      if (typeof message === "string") {
        try {
          parsed = JSON.parse(message);
        } catch {
          parsed = {};
        }
      }
      const m = (parsed ?? {}) as { cmd?: unknown; args?: unknown };
      const cmd = typeof m.cmd === "string" ? m.cmd : "";
      // The real bridge serialises the arguments; a value that does not survive JSON
      // fails here too, the way it would in the program.
      const args = copyJson((m.args ?? {}) as FakeArgs);
      const call: FakeCall = { cmd, args, seq: ++seq };
      calls.push(call);
      try {
        const value = await run(call);
        return JSON.stringify({ ok: true, value: value === undefined ? null : value });
      } catch (e) {
        return JSON.stringify({ ok: false, error: e instanceof Error ? e.message : String(e) });
      }
    },
  };

  const previousWebkit = host.webkit;
  const previousMeta = host.__VM_WINDOW__;
  host.webkit = { ...(previousWebkit ?? {}), messageHandlers: { ...(previousWebkit?.messageHandlers ?? {}), vmcore } };
  if (label) host.__VM_WINDOW__ = { label };
  else delete host.__VM_WINDOW__;

  const fake: FakeCore = {
    label,
    calls,
    windows,
    listening,
    answer(cmd: string, answer: FakeAnswer) {
      standing.set(cmd, answer);
      return fake;
    },
    fail(cmd, sentence) {
      standing.set(cmd, new FakeFailure(sentence));
      return fake;
    },
    answerOnce(cmd: string, answer: FakeAnswer) {
      queued.set(cmd, [...(queued.get(cmd) ?? []), answer]);
      return fake;
    },
    failOnce(cmd, sentence) {
      queued.set(cmd, [...(queued.get(cmd) ?? []), new FakeFailure(sentence)]);
      return fake;
    },
    callsOf(cmd) {
      return calls.filter((c) => c.cmd === cmd);
    },
    clearCalls() {
      calls.length = 0;
    },
    emit(event, payload = null) {
      if (!listening.has(event)) return false;
      const core = host.__vmCore;
      if (!core || typeof core.dispatch !== "function") return false;
      core.dispatch(event, copyJson(payload));
      return true;
    },
    uninstall() {
      if (previousWebkit) host.webkit = previousWebkit;
      else delete host.webkit;
      if (previousMeta) host.__VM_WINDOW__ = previousMeta;
      else delete host.__VM_WINDOW__;
    },
  };
  return fake;
}
