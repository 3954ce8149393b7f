// Keeps a chart's settings in storage while it runs: the whole record after every
// change, the per-symbol memory after it, and the workspace hand-over that writes
// a loaded look and reloads. Storage, toasts and the reload are passed in, so the
// order of the steps is tested without a page.

import { symbolPrefsKey, symbolPrefsOf } from "./prefPresets";
import { readStore, writeStoreChecked, writeStoreText, type CheckedWriteResult } from "../../store/stores";
import { restartNameKey } from "./workspaces";
import { applyLook, captureLook, type LookState } from "../look";
import { storedRecordOf, type ChartViewPrefs } from "./viewPrefs";

type Rec = Record<string, unknown>;

export interface PrefsKeeperDeps {
  readonly prefsKey: string;
  readonly writeRecord: (key: string, record: Rec) => CheckedWriteResult;
  readonly readRecord: (key: string) => unknown;
  readonly writeText: (key: string, text: string) => unknown;
  readonly reload: () => void;
  /** Told once when a write is refused; told again only after a write went through. */
  readonly onWriteError: (message: string) => void;
}

/** The page's storage and reload. */
export function pageKeeperDeps(prefsKey: string, onWriteError: (message: string) => void): PrefsKeeperDeps {
  return {
    prefsKey,
    writeRecord: writeStoreChecked,
    readRecord: (key) => readStore<unknown>(key),
    writeText: writeStoreText,
    reload: () => window.location.reload(),
    onWriteError,
  };
}

const isRecord = (v: unknown): v is Rec => !!v && typeof v === "object" && !Array.isArray(v);

export class PrefsKeeper {
  private lastRoot: string | null = null;
  /** The last pass applied a remembered look: the memory is not written back this time. */
  private skipMemoryOnce = false;
  /** A workspace hand-over is under way: nothing is saved until the page reloads. */
  private handingOver = false;
  private errorShown = false;

  constructor(private readonly deps: PrefsKeeperDeps) {}

  /**
   * On a change of the dataset's root (and at start): the settings with the root's
   * remembered look applied, keeping the chart's theme and time zone; null when the
   * root is the one seen last, memory is off, or nothing is remembered. Run before
   * `save` of the same pass, or the new root's memory would be overwritten with the
   * old root's look.
   */
  recall(root: string, prefs: ChartViewPrefs): { prefs: ChartViewPrefs; state: LookState } | null {
    if (root === this.lastRoot) return null;
    this.lastRoot = root;
    if (!prefs.symbolMemoryOn) return null;
    const memory = this.deps.readRecord(symbolPrefsKey(root));
    if (!isRecord(memory)) return null;
    this.skipMemoryOnce = true;
    return applyLook(prefs, { ...memory, theme: prefs.themeName, timezone: prefs.timezone });
  }

  /** Writes the whole record, then the root's memory (unless the last pass applied it). */
  save(prefs: ChartViewPrefs, root: string, state: LookState = {}): void {
    if (this.handingOver) return;
    this.checked(this.deps.writeRecord(this.deps.prefsKey, storedRecordOf(prefs)));
    if (!prefs.symbolMemoryOn) return;
    if (this.skipMemoryOnce) {
      this.skipMemoryOnce = false;
      return;
    }
    this.checked(this.deps.writeRecord(symbolPrefsKey(root), symbolPrefsOf(captureLook(prefs, state))));
  }

  /**
   * Loads a workspace's look across a reload: the stored record overlaid with the
   * look is written and the name handed to the next page. A refused write is told
   * and leaves the chart running as it was.
   */
  restart(look: Rec, name: string): void {
    this.handingOver = true;
    const stored = this.deps.readRecord(this.deps.prefsKey);
    const written = this.deps.writeRecord(this.deps.prefsKey, { ...(isRecord(stored) ? stored : {}), ...look });
    if (!written.ok) {
      this.handingOver = false;
      this.checked(written);
      return;
    }
    this.deps.writeText(restartNameKey(this.deps.prefsKey), name);
    this.deps.reload();
  }

  private checked(result: CheckedWriteResult): void {
    if (result.ok) {
      if (result.changed) this.errorShown = false;
      return;
    }
    if (this.errorShown) return;
    this.errorShown = true;
    this.deps.onWriteError(result.error);
  }
}
