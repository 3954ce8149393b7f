// A chart's own lines, zones and held references as a hook over the levels store,
// reloading when the ticker changes or another chart instance writes them.

import { useEffect, useReducer, useRef, type MutableRefObject } from "react";
import { watchTickerStores } from "../store/stores";
import { downloadText } from "../shell/download";
import type { ToastFn } from "../shell/ui/toast";
import { LevelsStore } from "./levels-store";

export interface LevelsStoreInputs {
  symbolKey: string;
  storeSymbol: string | null;
  toast: ToastFn;
  storeToken: string;
  initialHoldLevels?: boolean;
  initialCarryLevels?: boolean;
  now?: () => number;
}

export function useLevelsStore(inputs: LevelsStoreInputs) {
  const latest = useRef(inputs);
  latest.current = inputs;
  const [, rerender] = useReducer((n: number) => n + 1, 0);
  const storeRef = useRef<LevelsStore | null>(null) as MutableRefObject<LevelsStore | null>;
  if (storeRef.current === null) {
    storeRef.current = new LevelsStore(
      {
        symbolKey: () => latest.current.symbolKey,
        storeToken: inputs.storeToken,
        toast: (...args) => latest.current.toast(...args),
        now: () => (latest.current.now ?? Date.now)(),
        download: downloadText,
        onChange: rerender,
      },
      inputs.initialHoldLevels ?? false,
      inputs.initialCarryLevels ?? false,
    );
  }
  const store = storeRef.current;
  const root = inputs.storeSymbol;

  useEffect(() => {
    store.load(root);
    return watchTickerStores({
      token: latest.current.storeToken,
      root: () => latest.current.storeSymbol,
      onReload: (kind) => {
        if (kind === "refs") store.reloadRefs();
        else if (kind === "held") store.reloadHeld();
      },
    });
  }, [store, root]);

  const api = useRef<ReturnType<typeof actions> | null>(null);
  if (api.current === null) api.current = actions(store);
  return {
    holdLevels: store.holdLevels,
    carryLevels: store.carryLevels,
    heldLevels: store.heldLevels,
    manualLines: store.manualLines,
    manualZones: store.manualZones,
    refsSkipSaveRef: store.refsSkipSaveRef,
    heldSkipSaveRef: store.heldSkipSaveRef,
    ...api.current,
  };
}

/** A chart's levels: the store's lists and switches with their operations. */
export type LevelsApi = ReturnType<typeof useLevelsStore>;

function actions(store: LevelsStore) {
  return {
    setHoldLevels: store.setHoldLevels.bind(store),
    setCarryLevels: store.setCarryLevels.bind(store),
    setHeldLevels: store.setHeldLevels.bind(store),
    setManualLines: store.setManualLines.bind(store),
    setManualZones: store.setManualZones.bind(store),
    exportLevelSet: store.exportLevelSet.bind(store),
    importLevelSetFile: store.importLevelSetFile.bind(store),
  };
}
