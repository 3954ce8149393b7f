// The journal of the ticker on screen as one state value: read when the root
// changes or another chart instance writes it, written back whole after every
// other change (a refused write is toasted by the store).

import { useCallback, useEffect, useRef, useState } from "react";
import { emptyJournal, type Journal } from "../analytics/journal";
import { tickerStoreKey, watchTickerStores } from "../store/stores";
import type { ToastFn } from "../shell/ui/toast";
import { loadJournal, saveJournal } from "./user-stores";

export function useJournal(root: string | null, storeToken: string, toast: ToastFn) {
  const latest = useRef({ root, storeToken, toast });
  latest.current = { root, storeToken, toast };
  const [journal, setJournalState] = useState<Journal>(() => (root ? loadJournal(root) : emptyJournal));
  const current = useRef(journal);
  const setState = useCallback((j: Journal) => {
    current.current = j;
    setJournalState(j);
  }, []);
  const loadedFor = useRef<string | null>(root);

  useEffect(() => {
    if (loadedFor.current !== root) {
      loadedFor.current = root;
      setState(root ? loadJournal(root) : emptyJournal);
    }
    return watchTickerStores({
      token: storeToken,
      root: () => latest.current.root,
      onReload: (kind, key) => {
        const r = latest.current.root;
        if (kind === "journal" && r && key === tickerStoreKey("journal", r)) setState(loadJournal(r));
      },
    });
  }, [root, storeToken, setState]);

  // Changes made here are saved at once; loads never write.
  const setJournal = useCallback(
    (update: (j: Journal) => Journal) => {
      const prev = current.current;
      const next = update(prev);
      if (next === prev) return;
      setState(next);
      const { root: r, storeToken: token, toast: t } = latest.current;
      if (r) saveJournal(r, next, token, t);
    },
    [setState],
  );

  return [journal, setJournal] as const;
}
