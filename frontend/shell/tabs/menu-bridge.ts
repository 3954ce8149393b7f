// Native menu clicks (event "vm-menu", payload the item id) delivered to a table of
// handlers. The table is fetched at every click, so it always sees current state.

import { isDesktop, listen, type Unlisten } from "../../core/core";

export type MenuTable = Partial<Record<string, () => void>>;

export const menuEvent = "vm-menu";

const nothing: Unlisten = () => undefined;

/** Resolves to the function that ends the subscription; outside the program to a no-op. */
export async function listenMenu(table: () => MenuTable): Promise<Unlisten> {
  if (!isDesktop()) return nothing;
  return listen<unknown>(menuEvent, (id) => {
    if (typeof id !== "string") return;
    const handler = table()[id];
    if (typeof handler === "function") handler();
  });
}
