// Page-wide capture of errors that escape event handlers and promises: they are
// recorded (and reported when the user opted in) while the page keeps running.

import {
  crashDiagnostics,
  crashEnv,
  crashReportsOn,
  isIgnoredError,
  maxCapturedErrors,
  normalizeError,
  sendCrashReport,
  storeLastCrash,
  type CrashEnv,
} from "./crash-report";

/** Listens to the target's "error" and "unhandledrejection"; answers the remover. */
export function installErrorCapture(target: Window = window, env: Partial<CrashEnv> = {}): () => void {
  let count = 0;
  const record = (thrown: unknown) => {
    const error = normalizeError(thrown);
    if (isIgnoredError(error) || count >= maxCapturedErrors) return;
    count += 1;
    const full = crashEnv(env);
    const diagnostics = crashDiagnostics(error, "uncaught", full);
    storeLastCrash(diagnostics);
    if (crashReportsOn()) void sendCrashReport(error, diagnostics, true, full);
  };
  const onError = (e: Event) => {
    const ev = e as ErrorEvent;
    const message = typeof ev.message === "string" && ev.message !== "" ? ev.message : "Unknown error";
    record(ev.error ?? new Error(message));
  };
  const onRejection = (e: Event) => record((e as PromiseRejectionEvent).reason);
  target.addEventListener("error", onError);
  target.addEventListener("unhandledrejection", onRejection);
  return () => {
    target.removeEventListener("error", onError);
    target.removeEventListener("unhandledrejection", onRejection);
  };
}
