// The front end's one door to the native core: commands, events, the window label.
//
// Inside the program every page gets `window.__VM_WINDOW__` (its label) before any
// script runs, and a script-message handler named "vmcore" whose replies are JSON
// texts {ok, value} or {ok: false, error}. The core delivers events by calling
// `window.__vmCore.dispatch(name, payload)`.

export type EventHandler<T = unknown> = (payload: T) => void;
export type Unlisten = () => void;

interface CoreReply {
  ok: boolean;
  value?: unknown;
  error?: string;
}

interface NativeHandler {
  postMessage(message: unknown): Promise<unknown>;
}

interface CoreWindowGlobals {
  __VM_WINDOW__?: { label: string };
  __vmCore?: { dispatch(name: string, payload: unknown): void };
  webkit?: { messageHandlers?: { vmcore?: NativeHandler } };
}

function globals(): CoreWindowGlobals {
  return (typeof window === "undefined" ? {} : window) as unknown as CoreWindowGlobals;
}

function nativeHandler(): NativeHandler | undefined {
  return globals().webkit?.messageHandlers?.vmcore;
}

/** True when the page runs inside the program (not in a plain browser). */
export function isDesktop(): boolean {
  return nativeHandler() !== undefined && globals().__VM_WINDOW__ !== undefined;
}

/** The label of the window this page is shown in ("main" outside the program). */
export function windowLabel(): string {
  return globals().__VM_WINDOW__?.label ?? "main";
}

function decodeReply(raw: unknown): CoreReply {
  if (typeof raw === "string") {
    try {
      return JSON.parse(raw) as CoreReply;
    } catch {
      return { ok: false, error: "The core sent an answer that could not be read." };
    }
  }
  return { ok: false, error: "The core sent an answer that could not be read." };
}

/** Invokes a named command; resolves to its one JSON answer, rejects with its error sentence. */
export async function invoke<T = unknown>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  const handler = nativeHandler();
  if (!handler) throw new Error("The desktop core is not available.");
  let raw: unknown;
  try {
    raw = await handler.postMessage({ cmd: name, args });
  } catch (e) {
    throw new Error(e instanceof Error ? e.message : String(e));
  }
  const reply = decodeReply(raw);
  if (!reply.ok) throw new Error(reply.error ?? "The command failed.");
  return reply.value as T;
}

const listeners = new Map<string, Set<EventHandler>>();

function installDispatch(): void {
  const g = globals() as CoreWindowGlobals;
  if (typeof window === "undefined" || g.__vmCore) return;
  g.__vmCore = {
    dispatch(name: string, payload: unknown) {
      const set = listeners.get(name);
      if (!set) return;
      for (const h of [...set]) {
        try {
          h(payload);
        } catch (e) {
          console.error(`handler of ${name} failed`, e);
        }
      }
    },
  };
}

/** Listens to a core event; the returned function is safe to call more than once. */
export async function listen<T = unknown>(event: string, handler: EventHandler<T>): Promise<Unlisten> {
  installDispatch();
  let set = listeners.get(event);
  if (!set) {
    set = new Set();
    listeners.set(event, set);
  }
  const h = handler as EventHandler;
  set.add(h);
  if (isDesktop()) {
    try {
      await invoke("plugin:event|listen", { event });
    } catch (e) {
      set.delete(h);
      throw e;
    }
  }
  let done = false;
  return () => {
    if (done) return;
    done = true;
    const s = listeners.get(event);
    s?.delete(h);
    if (s && s.size === 0) {
      listeners.delete(event);
      if (isDesktop()) void invoke("plugin:event|unlisten", { event }).catch(() => undefined);
    }
  };
}
