// The one place the user's Databento API key is kept: the shell's secret
// facility (protected storage of this computer). Never local storage, the cache
// database, a report or a log; nothing here writes the key anywhere else, and no
// message names it.
//
// Earlier versions kept the key in the cache's meta table under "databento_key".
// The first read that finds the store empty and that entry filled moves the key
// into the store and only then blanks the entry, so a failed move loses nothing.

import { DATABENTO_KEY_SECRET, deleteSecret, getSecret, setSecret } from "../core/secretFacility";

export const legacyDatabentoKeyMeta = "databento_key";

/** What the store needs of the secret facility. */
export interface SecretPort {
  get(name: string): Promise<string | null>;
  set(name: string, value: string): Promise<void>;
  delete(name: string): Promise<void>;
}

/** What the key move needs of the history cache. */
export interface KeyMetaPort {
  getMeta(k: string): Promise<string | null>;
  setMeta(k: string, v: string): Promise<void>;
}

export interface KeyStoreLog {
  warn(...args: unknown[]): void;
}

export const facilitySecrets: SecretPort = { get: getSecret, set: setSecret, delete: deleteSecret };

export class DatabentoKeyStore {
  constructor(
    private readonly meta: KeyMetaPort | null = null,
    private readonly secrets: SecretPort = facilitySecrets,
    private readonly log: KeyStoreLog = console,
  ) {}

  /** The saved key, or the empty text when there is none. */
  async read(): Promise<string> {
    const saved = await this.secrets.get(DATABENTO_KEY_SECRET);
    if (typeof saved === "string" && saved !== "") return saved;
    if (this.meta === null) return "";
    const legacy = await this.meta.getMeta(legacyDatabentoKeyMeta);
    if (legacy === null || legacy === "") return "";
    try {
      await this.secrets.set(DATABENTO_KEY_SECRET, legacy);
    } catch (e) {
      // The old entry keeps the key until a move succeeds; it is still the key.
      this.log.warn("[databento-key] moving the saved key into protected storage failed:", messageOf(e, legacy));
      return legacy;
    }
    try {
      await this.meta.setMeta(legacyDatabentoKeyMeta, "");
    } catch (e) {
      this.log.warn("[databento-key] the old key entry could not be blanked:", messageOf(e, legacy));
    }
    return legacy;
  }

  async save(key: string): Promise<void> {
    if (typeof key !== "string" || key === "") throw new Error("There is no key to save.");
    await this.secrets.set(DATABENTO_KEY_SECRET, key);
  }

  /** Forgets the key, also an old entry that was never moved (it would come back on the next read). */
  async clear(): Promise<void> {
    await this.secrets.delete(DATABENTO_KEY_SECRET);
    if (this.meta === null) return;
    const legacy = await this.meta.getMeta(legacyDatabentoKeyMeta);
    if (legacy !== null && legacy !== "") await this.meta.setMeta(legacyDatabentoKeyMeta, "");
  }
}

/** The text with every occurrence of the key blanked out, for texts that reach a log, a note or the user. */
export function redactKey(text: string, key: string): string {
  return key === "" ? text : text.split(key).join("[key]");
}

// The facility never repeats a secret in its errors; the key is blanked out of
// the text anyway before it reaches a log.
function messageOf(e: unknown, key: string): string {
  return redactKey(e instanceof Error ? e.message : String(e), key);
}

/** The user's key through the store; empty without a history cache (outside the program) or when reading fails. */
export async function readDatabentoKey(
  cache: KeyMetaPort | null,
  secrets: SecretPort = facilitySecrets,
  log: KeyStoreLog = console,
): Promise<string> {
  if (cache === null) return "";
  try {
    return await new DatabentoKeyStore(cache, secrets, log).read();
  } catch {
    return "";
  }
}
