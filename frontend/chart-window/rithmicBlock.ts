// What the Rithmic block reads and checks: the login saved on this computer (its
// user, system and gateway, never its password), the systems a gateway offers, and
// the same checks the core makes before it starts a session, so that a missing field
// is told at once.

import type { InvokeFn } from "../core/core";
import { gatewayForSavedLogin, systemNameChoices, systemNameFor } from "../feeds/rithmic-guidance";
import type { RithmicLogin } from "./chartFeeds";

export interface SavedLoginStatus {
  readonly saved: boolean;
  readonly user: string;
  readonly systemName: string;
  readonly url: string;
}

export const noSavedLogin: SavedLoginStatus = Object.freeze({ saved: false, user: "", systemName: "", url: "" });

const textOf = (v: unknown) => (typeof v === "string" ? v.trim() : "");

/** The answer of `rth_creds_status`; anything unreadable counts as nothing saved. */
export function savedLoginOf(answer: unknown): SavedLoginStatus {
  if (answer === null || typeof answer !== "object") return noSavedLogin;
  const a = answer as Record<string, unknown>;
  if (a.saved !== true) return noSavedLogin;
  return { saved: true, user: textOf(a.user), systemName: textOf(a.systemName), url: textOf(a.url) };
}

export async function readSavedLogin(invoke: InvokeFn): Promise<SavedLoginStatus> {
  try {
    return savedLoginOf(await invoke("rth_creds_status"));
  } catch {
    return noSavedLogin;
  }
}

/** The system names a gateway lists (`rth_list_systems`), or the reason it listed none. */
export async function listSystems(
  invoke: InvokeFn,
  url: string,
): Promise<{ names: readonly string[]; error: string | null }> {
  try {
    const answer = await invoke<{ systems?: unknown }>("rth_list_systems", url !== "" ? { url } : {});
    const names = Array.isArray(answer?.systems) ? answer.systems.map(textOf).filter((n) => n !== "") : [];
    return { names, error: null };
  } catch (e) {
    return { names: [], error: e instanceof Error ? e.message : String(e) };
  }
}

/** The form of the block: the password lives only here and in the start command. */
export interface RithmicForm {
  readonly url: string;
  readonly systemName: string;
  readonly user: string;
  readonly password: string;
  readonly remember: boolean;
}

/** The form as the block first shows it: the saved login's gateway, system and user. */
export function initialForm(saved: SavedLoginStatus): RithmicForm {
  const login = saved.saved ? { url: saved.url, systemName: saved.systemName } : null;
  const url = gatewayForSavedLogin(login);
  return { url, systemName: systemNameFor(url, login), user: saved.user, password: "", remember: true };
}

/** The system names offered for the form's gateway. */
export function systemChoices(form: RithmicForm, saved: SavedLoginStatus, wire: readonly string[]): string[] {
  return systemNameChoices({
    gatewayUrl: form.url,
    saved: saved.saved ? { url: saved.url, systemName: saved.systemName } : null,
    current: form.systemName,
    wire,
  });
}

/** The core's own refusals of a login, checked in its order; null when the core would take it. */
export function loginProblem(form: RithmicForm, saved: SavedLoginStatus): string | null {
  const user = form.user.trim();
  const url = form.url.trim();
  if (url !== "" && !url.startsWith("wss://")) return "The Rithmic gateway address must start with wss://.";
  if (form.password !== "") {
    if (user === "") return "Enter your Rithmic username and password first.";
    if (form.systemName.trim() === "") return "Pick a Rithmic system first.";
    return null;
  }
  if (saved.saved) {
    if (user !== "" && user !== saved.user)
      return `Enter the password for ${user}. The saved Rithmic login is for ${saved.user}.`;
    return null;
  }
  return user !== ""
    ? "No saved Rithmic login on this computer. Enter your password."
    : "Enter your Rithmic username and password first.";
}

/** The login handed to the start command. */
export function loginOf(form: RithmicForm): RithmicLogin {
  return {
    user: form.user.trim(),
    password: form.password,
    systemName: form.systemName.trim(),
    url: form.url.trim(),
    remember: form.remember,
  };
}
