// The front chart's link to the native menu and the keyboard: while the chart is the
// visible one it answers its menu ids, keeps the View menu's marks in step and takes
// the window's key presses; a chart behind another tab (or a grid) does none of it.

import { useEffect, useRef } from "react";
import { isDesktop, syncViewMenu, type ViewMenuMarks } from "../../core/core";
import { keymapKey, parseKeymap } from "../../chart/hotkeys";
import { useMenuTable } from "../../shell/tabs/use-menu";
import { readStore } from "../../store/stores";
import type { ChartActionTable } from "../chartActions";
import { chartKeyAction, isSliderPress, isTypingTarget } from "./chartKeys";
import { chartMenuHandlers, type ChartMenuDeps } from "./chartMenu";

export interface ChartCommandsArgs {
  readonly active: boolean;
  readonly actions: ChartActionTable;
  readonly marks: ViewMenuMarks;
  /** Read at each click, with the chart's state of that moment. */
  readonly menu: ChartMenuDeps;
}

/** One `sync_view_menu` when the chart comes to the front and after each change of its marks while it is there. */
export function useViewMenuSync(active: boolean, marks: ViewMenuMarks): void {
  const { view, railShown, insightsOpen } = marks;
  useEffect(() => {
    if (!active || !isDesktop()) return;
    void syncViewMenu({ view, railShown, insightsOpen });
  }, [active, view, railShown, insightsOpen]);
}

/** The page's key presses to the chart's actions while `active`. */
export function useChartKeys(actions: ChartActionTable, active: boolean): void {
  const latest = useRef(actions);
  latest.current = actions;
  useEffect(() => {
    if (!active) return;
    const onKey = (e: KeyboardEvent) => {
      // A press some other part of the page has taken, or one that composes a character, is not the chart's.
      if (e.defaultPrevented || e.isComposing) return;
      // The keymap is read at each press: the shortcuts sheet of any window may have changed it.
      // A slider's own keys move the slider, as typed text goes to its field.
      const typing = isTypingTarget(e.target) || isSliderPress(e.target, e.key);
      const id = chartKeyAction(e, typing, parseKeymap(readStore(keymapKey)));
      if (id === null) return;
      const table = latest.current;
      if (!Object.prototype.hasOwnProperty.call(table, id)) return;
      e.preventDefault();
      table[id]();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [active]);
}

export function useChartCommands({ active, actions, marks, menu }: ChartCommandsArgs): void {
  useMenuTable(chartMenuHandlers(menu), active);
  useViewMenuSync(active, marks);
  useChartKeys(actions, active);
}
