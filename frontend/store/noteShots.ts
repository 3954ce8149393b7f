// Chart pictures saved with notes, in IndexedDB. Shared by every window and
// ticker; each operation opens the database, runs one transaction and closes it
// again whatever the outcome, so that windows may store and prune at the same
// time (the database serialises the transactions). Pictures are kept 30 days;
// the notes that name them stay.

export const noteShotsDbName = "vm-note-shots";
const dbVersion = 1;
const storeName = "shots";
const atIndex = "at";

/** How long a picture is kept: 30 days. */
export const noteShotRetentionMs = 2_592_000_000;
export const noteShotRetentionDays = 30;

export interface NoteShot {
  /** "s:" + epoch ms + ":" + the window's counter. */
  readonly key: string;
  readonly symbol: string;
  /** When the note was made (epoch ms). */
  readonly at: number;
  readonly blob: Blob;
}

let sequence = 0;

/** A new picture key: the counter is one per window, raised before use and kept below 1,000,000. */
export function noteShotKey(at: number): string {
  sequence = (sequence + 1) % 1_000_000;
  return `s:${Math.floor(at)}:${sequence}`;
}

function openShots(): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    const idb: IDBFactory | undefined = globalThis.indexedDB;
    if (!idb) {
      reject(new Error("IndexedDB unavailable"));
      return;
    }
    let request: IDBOpenDBRequest;
    try {
      request = idb.open(noteShotsDbName, dbVersion);
    } catch (e) {
      reject(e);
      return;
    }
    request.onupgradeneeded = () => {
      const db = request.result;
      if (!db.objectStoreNames.contains(storeName)) {
        const store = db.createObjectStore(storeName, { keyPath: "key" });
        store.createIndex(atIndex, "at", { unique: false });
      }
    };
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error ?? new Error("IndexedDB open failed"));
    request.onblocked = () => reject(new Error("IndexedDB blocked"));
  });
}

/**
 * Runs `work` in one transaction on the store and answers the value it set, once
 * the transaction completes. The database is closed in every case.
 */
async function withShots<T>(
  mode: IDBTransactionMode,
  work: (store: IDBObjectStore, set: (value: T) => void) => void,
  initial: T,
): Promise<T> {
  const db = await openShots();
  try {
    return await new Promise<T>((resolve, reject) => {
      let value = initial;
      const tx = db.transaction(storeName, mode);
      tx.oncomplete = () => resolve(value);
      tx.onabort = () => reject(tx.error ?? new Error("IndexedDB transaction aborted"));
      tx.onerror = () => reject(tx.error ?? new Error("IndexedDB transaction failed"));
      try {
        work(tx.objectStore(storeName), (v) => (value = v));
      } catch (e) {
        // A request that throws (a bad key, say) leaves the transaction to abort by itself.
        try {
          tx.abort();
        } catch {
          // already finished
        }
        reject(e);
      }
    });
  } finally {
    db.close();
  }
}

/** Stores a picture; fails with the database's error. */
export function putNoteShot(shot: NoteShot): Promise<void> {
  return withShots<void>(
    "readwrite",
    (store) => {
      store.put({ key: shot.key, symbol: shot.symbol, at: shot.at, blob: shot.blob });
    },
    undefined,
  );
}

/** The picture stored under a key, or null when absent or on any failure. */
export async function getNoteShot(key: string): Promise<Blob | null> {
  try {
    return await withShots<Blob | null>(
      "readonly",
      (store, set) => {
        const req = store.get(key);
        req.onsuccess = () => {
          const blob = (req.result as { blob?: unknown } | undefined)?.blob;
          set(blob instanceof Blob ? blob : null);
        };
      },
      null,
    );
  } catch {
    return null;
  }
}

/** Deletes a picture; every failure is ignored. */
export async function deleteNoteShot(key: string): Promise<void> {
  try {
    await withShots<void>("readwrite", (store) => void store.delete(key), undefined);
  } catch {
    // a picture that cannot be deleted is pruned with the others after 30 days
  }
}

/** Deletes the pictures older than 30 days before `now` (one exactly 30 days old stays); the count deleted, 0 on any failure. */
export async function pruneNoteShots(now: number): Promise<number> {
  try {
    return await withShots<number>(
      "readwrite",
      (store, set) => {
        let count = 0;
        const range = IDBKeyRange.upperBound(now - noteShotRetentionMs, true);
        const req = store.index(atIndex).openCursor(range);
        req.onsuccess = () => {
          const cursor = req.result;
          if (!cursor) return;
          cursor.delete();
          set(++count);
          cursor.continue();
        };
      },
      0,
    );
  } catch {
    return 0;
  }
}
