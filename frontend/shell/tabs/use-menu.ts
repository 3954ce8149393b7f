import { useEffect, useRef } from "react";
import { listenMenu, type MenuTable } from "./menu-bridge";

/**
 * Holds a `vm-menu` handler table while `on` is true. The latest table is used at
 * every click; leaving before the subscription is ready ends it once it is.
 */
export function useMenuTable(table: MenuTable, on = true): void {
  const latest = useRef(table);
  latest.current = table;
  useEffect(() => {
    if (!on) return;
    let gone = false;
    let off: (() => void) | null = null;
    listenMenu(() => latest.current).then(
      (unlisten) => {
        if (gone) unlisten();
        else off = unlisten;
      },
      (e: unknown) => console.error("the menu could not be listened to", e),
    );
    return () => {
      gone = true;
      off?.();
    };
  }, [on]);
}
