// Typed client of the shell's secret facility ("plugin:secret|..."): secrets
// kept for this user on this computer (the system keyring, or a sealed file
// in the configuration folder), never in local storage or the cache database.
// Only the names the core grants to pages are reachable.

import { invoke } from "./core";

/** The user's Databento API key. */
export const DATABENTO_KEY_SECRET = "databento-api-key";

/** The saved text, or null when none is saved. */
export function getSecret(name: string): Promise<string | null> {
  return invoke<string | null>("plugin:secret|get", { name });
}

/** Saves a non-empty text under `name`, replacing any earlier one. */
export async function setSecret(name: string, value: string): Promise<void> {
  await invoke<null>("plugin:secret|set", { name, value });
}

/** Removes the secret; removing one that is not there is not an error. */
export async function deleteSecret(name: string): Promise<void> {
  await invoke<null>("plugin:secret|delete", { name });
}
