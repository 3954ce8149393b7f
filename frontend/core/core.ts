// The front end's one door to the native core: commands, events, the window label.
//
// Inside the program every page gets `window.__VM_WINDOW__` (its label) before any
// script runs, and a script-message handler named "vmcore" that takes a call as
// the JSON text {cmd, args} and replies with the JSON text {ok, value} or
// {ok: false, error}. The core delivers events by calling
// `window.__vmCore.dispatch(name, payload)`.
//
// Large bodies do not go through the script-message channel, whose values the
// program's window thread would have to copy in one piece: a call whose text is
// longer than `inlineCallChars` is sent in parts of `callPartChars` as POST
// bodies to "/__vm/call/<call>/<part>/<parts>" on the program's own scheme, one
// after the other (the last part's response is the answer), and a large answer
// comes as {ok: true, kept: n, parts: m}: the core keeps the reply text for this
// page, and the page takes it part by part with {cmd: "vm:kept-part", args:
// {kept: n, part: k}}, each reply being that part of the text as it is.
//
// Shell facilities are commands named "plugin:<facility>|<command>"; build their
// names with `facilityCommand` (the typed wrappers live in facilities.ts).

export type EventHandler<T = unknown> = (payload: T) => void;
export type Unlisten = () => void;
export type CommandArgs = Record<string, unknown>;
/** The shape of `invoke`, for modules that take it as an argument. */
export type InvokeFn = <T = unknown>(name: string, args?: CommandArgs) => Promise<T>;

interface CoreReply {
  ok: boolean;
  value?: unknown;
  error?: unknown;
  /** A large answer: kept by the core for this page, in this many parts. */
  kept?: unknown;
  parts?: unknown;
}

interface NativeHandler {
  postMessage(message: unknown): Promise<unknown>;
}

export interface CoreDispatcher {
  dispatch(name: string, payload: unknown): void;
}

interface CoreWindowGlobals {
  __VM_WINDOW__?: { label?: unknown };
  __vmCore?: CoreDispatcher;
  webkit?: { messageHandlers?: { vmcore?: NativeHandler } };
}

const unreadableReply = "The core sent an answer that could not be read.";
const unavailable = "The desktop core is not available.";
const unreachable = "The core's answer could not be fetched.";

/** Calls whose JSON text is longer than this go through the scheme channel (the core's limit is the same in bytes). */
export const inlineCallChars = 256 * 1024;
/** The size of each part of a large call. */
export const callPartChars = 1024 * 1024;

let nextLargeCall = 1;

/** `text` cut into parts of at most `size` characters, never between the two halves of a surrogate pair. */
export function callParts(text: string, size = callPartChars): string[] {
  const parts: string[] = [];
  for (let at = 0; at < text.length;) {
    let end = Math.min(text.length, at + size);
    const code = text.charCodeAt(end - 1);
    if (end < text.length && end - at > 1 && code >= 0xd800 && code <= 0xdbff) end -= 1;
    parts.push(text.slice(at, end));
    at = end;
  }
  return parts;
}

function globals(): CoreWindowGlobals | undefined {
  return typeof window === "undefined" ? undefined : (window as unknown as CoreWindowGlobals);
}

function nativeHandler(): NativeHandler | undefined {
  try {
    const h = globals()?.webkit?.messageHandlers?.vmcore;
    return h && typeof h.postMessage === "function" ? h : undefined;
  } catch {
    return undefined;
  }
}

/** The command key of a shell facility call: "plugin:" + facility + "|" + command. */
export function facilityCommand(facility: string, command: string): string {
  return `plugin:${facility}|${command}`;
}

/** True when the page runs inside the program (the core's message handler is present). */
export function isDesktop(): boolean {
  return nativeHandler() !== undefined;
}

/**
 * The label of the window this page is shown in, from the metadata the shell injects.
 * "main" when the metadata is missing, the label is empty or not a text, or reading fails.
 */
export function currentWindowLabel(): string {
  try {
    const label = globals()?.__VM_WINDOW__?.label;
    return typeof label === "string" && label !== "" ? label : "main";
  } catch {
    return "main";
  }
}

/** Kept for the first callers; same as `currentWindowLabel`. */
export const windowLabel = currentWindowLabel;

function decodeReply(raw: unknown): CoreReply {
  if (typeof raw !== "string") return { ok: false, error: unreadableReply };
  try {
    const parsed = JSON.parse(raw) as unknown;
    if (parsed && typeof parsed === "object" && typeof (parsed as CoreReply).ok === "boolean") {
      return parsed as CoreReply;
    }
  } catch {
    // fall through to the one unreadable-answer sentence
  }
  return { ok: false, error: unreadableReply };
}

// A reply text from the program's scheme (a large call's answer, or a kept answer).
async function fetchText(path: string, init?: RequestInit): Promise<string> {
  let response: Response;
  try {
    response = await fetch(path, { cache: "no-store", ...init });
  } catch {
    throw new Error(unreachable);
  }
  if (!response.ok) throw new Error(unreachable);
  return response.text();
}

// A large call, part by part; answers the reply text of the last part, or of
// the first part the core refused.
async function sendInParts(text: string): Promise<string> {
  const call = nextLargeCall++;
  const parts = callParts(text);
  let raw = "";
  for (let k = 0; k < parts.length; k++) {
    raw = await fetchText(`/__vm/call/${call}/${k}/${parts.length}`, {
      method: "POST",
      body: parts[k],
      headers: { "Content-Type": "application/json" },
    });
    if (k < parts.length - 1 && !decodeReply(raw).ok) break;
  }
  return raw;
}

// The reply text the core keeps for this page, part by part.
async function takeKept(handler: NativeHandler, kept: number, parts: number): Promise<string> {
  const pieces: string[] = [];
  for (let part = 0; part < parts; part++) {
    let piece: unknown;
    try {
      piece = await handler.postMessage(JSON.stringify({ cmd: "vm:kept-part", args: { kept, part } }));
    } catch {
      throw new Error(unreachable);
    }
    if (typeof piece !== "string") throw new Error(unreadableReply);
    pieces.push(piece);
  }
  return pieces.join("");
}

/** Invokes a named command; resolves to its one JSON answer, rejects with its error sentence. */
export async function invoke<T = unknown>(name: string, args: CommandArgs = {}): Promise<T> {
  if (typeof name !== "string" || name === "") throw new Error("A command needs a name.");
  const handler = nativeHandler();
  if (!handler) throw new Error(unavailable);
  // The text is made here, on the page's thread, whatever its size.
  const text = JSON.stringify({ cmd: name, args });
  let raw: unknown;
  try {
    raw = text.length > inlineCallChars ? await sendInParts(text) : await handler.postMessage(text);
  } catch (e) {
    throw new Error(e instanceof Error ? e.message : String(e));
  }
  let reply = decodeReply(raw);
  if (reply.ok && typeof reply.kept === "number" && typeof reply.parts === "number") {
    reply = decodeReply(await takeKept(handler, reply.kept, reply.parts));
  }
  if (!reply.ok) {
    const sentence = typeof reply.error === "string" && reply.error !== "" ? reply.error : "The command failed.";
    throw new Error(sentence);
  }
  return (reply.value === undefined ? null : reply.value) as T;
}

/** The check marks of the native View menu: the front chart's view, rail and reads panel. */
export interface ViewMenuMarks {
  readonly view: "multi" | "composite";
  readonly railShown: boolean;
  readonly insightsOpen: boolean;
}

/**
 * Sets the native View menu's four check marks (`sync_view_menu`). A failure leaves
 * the marks as they were and is not reported: the menu is a mirror of the chart.
 */
export async function syncViewMenu(marks: ViewMenuMarks): Promise<void> {
  if (!isDesktop()) return;
  try {
    await invoke("sync_view_menu", {
      view: marks.view,
      railShown: marks.railShown,
      insightsOpen: marks.insightsOpen,
    });
  } catch {
    // the marks stay as they were
  }
}

// ---------------------------------------------------------------------------
// Events
//
// One core registration per event name, shared by every handler of this page: the
// first handler sends "plugin:event|listen", the last one to leave sends
// "plugin:event|unlisten". Both are sent at once (never after awaiting the listen),
// so the core always sees them in the order they were made, even when a page drops
// its last handler and adds a new one before the first listen has answered.

interface Registration {
  handlers: Set<EventHandler>;
  ready: Promise<void>;
}

const registrations = new Map<string, Registration>();

const eventNamePattern = /^[A-Za-z0-9\-/:_]+$/;

function dispatch(name: string, payload: unknown): void {
  const reg = registrations.get(name);
  if (!reg) return;
  for (const h of [...reg.handlers]) {
    // A handler removed by an earlier handler of this same event is not called.
    if (!reg.handlers.has(h)) continue;
    try {
      h(payload);
    } catch (e) {
      console.error(`handler of ${name} failed`, e);
    }
  }
}

function installDispatch(): void {
  const g = globals();
  if (!g) return;
  // The shell may have put its own object there first; take over its dispatch.
  if (g.__vmCore && typeof g.__vmCore === "object") g.__vmCore.dispatch = dispatch;
  else g.__vmCore = { dispatch };
}

installDispatch();

function registrationFor(event: string): Registration {
  const existing = registrations.get(event);
  if (existing) return existing;
  const reg: Registration = { handlers: new Set(), ready: Promise.resolve() };
  registrations.set(event, reg);
  if (isDesktop()) {
    reg.ready = invoke(facilityCommand("event", "listen"), { event }).then(() => undefined);
    // A failed registration is forgotten so that a later listen tries again.
    reg.ready.catch(() => {
      if (registrations.get(event) === reg) registrations.delete(event);
    });
  }
  return reg;
}

interface Attachment {
  off: Unlisten;
  ready: Promise<void>;
}

function attach(event: string, handler: EventHandler): Attachment {
  if (typeof event !== "string" || !eventNamePattern.test(event)) {
    const bad = Promise.reject(new Error("An event name may hold only ASCII letters, digits, '-', '/', ':' and '_'."));
    return { off: () => undefined, ready: bad };
  }
  installDispatch();
  const reg = registrationFor(event);
  // Wrapping makes the same function usable by two listens without one ending the other.
  const h: EventHandler = (payload) => handler(payload);
  reg.handlers.add(h);
  let done = false;
  const off = () => {
    if (done) return;
    done = true;
    reg.handlers.delete(h);
    if (reg.handlers.size === 0 && registrations.get(event) === reg) {
      registrations.delete(event);
      if (isDesktop()) void invoke(facilityCommand("event", "unlisten"), { event }).catch(() => undefined);
    }
  };
  return { off, ready: reg.ready };
}

/**
 * Listens to a core event. Resolves, once the core has registered the event, to a
 * function that ends this listen; that function is safe to call more than once.
 * Rejects with the core's sentence when the registration fails.
 */
export async function listen<T = unknown>(event: string, handler: EventHandler<T>): Promise<Unlisten> {
  const { off, ready } = attach(event, handler as EventHandler);
  try {
    await ready;
  } catch (e) {
    off();
    throw e;
  }
  return off;
}

/**
 * Listens to a core event and answers the unlisten function at once, for callers
 * (effects) that may leave before the core has answered. Calling it before the
 * registration resolved ends the listen right away: the handler sees nothing more.
 * A failed registration goes to `onError` (the console when none is given).
 */
export function subscribe<T = unknown>(
  event: string,
  handler: EventHandler<T>,
  onError?: (error: Error) => void,
): Unlisten {
  const { off, ready } = attach(event, handler as EventHandler);
  let left = false;
  ready.catch((e: unknown) => {
    off();
    if (left) return; // the caller has gone; nobody to tell
    const err = e instanceof Error ? e : new Error(String(e));
    if (onError) onError(err);
    else console.error(`listening to ${event} failed`, err);
  });
  return () => {
    left = true;
    off();
  };
}
