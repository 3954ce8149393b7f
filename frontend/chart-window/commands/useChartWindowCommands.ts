// Everything the chart window's commands reach, put together for the window: the
// native menu's ids, the keys, the View menu's marks and the command palette's
// entries, each acting on this chart as it stands when the command runs. What the
// chart does not have yet (an image export, a CSV import, lines at the POC, a replay
// or a debrief) comes in as an absent dep, and its command is then left out.

import { useMemo, useRef } from "react";
import type { ToastFn } from "../../shell/ui/toast";
import { addOvernightSet } from "../../chart/profileSets";
import { openConnections } from "../../shell/connect/open-connections";
import { modKeyLabel } from "../../shell/ui/app-info";
import { openLink } from "../../shell/updates/site-links";
import { releaseHost } from "../../shell/updates/use-update-host";
import type { ChartActionTable } from "../chartActions";
import { useChartChoosers, type ChartChoosers, type ChooserKind } from "../ChartCommandDialogs";
import type { ChartViewPrefs } from "../prefs/viewPrefs";
import { railFolds, withSectionOpen } from "../rail/railRules";
import type { ChartDialogsState } from "../useChartDialogs";
import type { WorkspacesApi } from "../useWorkspaces";
import { chartPaletteCommands } from "./chartPaletteCommands";
import { viewMenuMarks, type ChartMenuDeps } from "./chartMenu";
import type { PaletteCommand } from "./palette";
import { useChartCommands } from "./useChartCommands";

export interface ChartWindowCommandsArgs {
  readonly active: boolean;
  readonly prefs: ChartViewPrefs;
  readonly setPrefs: (patch: Partial<ChartViewPrefs>) => void;
  readonly actions: ChartActionTable;
  readonly dialogs: ChartDialogsState;
  readonly workspaces: WorkspacesApi;
  readonly toast: ToastFn;
  readonly cameraCommand: (dir: "reset" | "reset-all") => void;
  readonly loadSample: () => void;
  readonly newChartWindow: () => void;
  readonly ib: { readonly live: boolean; readonly connect: () => void; readonly disconnect: () => void };
  /** The chart can replay its focused session, or a replay runs: the palette's "Toggle replay". */
  readonly hasReplay?: boolean;
  readonly startDebrief?: () => void;
  readonly exportPng?: () => void;
  /** Opens the chart's CSV file chooser (its import lives with the Data tab). */
  readonly chooseCsv?: () => void;
  readonly importLevelSet?: (file: File) => void;
  readonly addLineAtPoc?: () => void;
  readonly addVaZone?: () => void;
}

export interface ChartWindowCommands {
  readonly palette: readonly PaletteCommand[];
  readonly choosers: ChartChoosers;
  readonly files: Partial<Record<ChooserKind, (file: File) => void>>;
  readonly openWhatsNew: () => void;
  /** Absent outside the program. */
  readonly checkUpdates: () => void;
}

const openRelease = (id: "whatsnew" | "about") => () => void releaseHost()?.menu(id);

export function useChartWindowCommands(args: ChartWindowCommandsArgs): ChartWindowCommands {
  const latest = useRef(args);
  latest.current = args;
  const choosers = useChartChoosers();
  const { prefs } = args;

  // Read at the moment a menu item is clicked.
  const menu: ChartMenuDeps = {
    setView: (view) => args.setPrefs({ view }),
    cameraCommand: args.cameraCommand,
    toggleRail: () => args.actions.toggleRail(),
    toggleInsights: () => args.actions.toggleInsights(),
    openSettings: () => args.dialogs.setDialogs({ settings: true }),
    openTerms: () => args.dialogs.setDialogs({ terms: true }),
    chooseCsv: () => args.chooseCsv?.(),
    exportPng: () => args.exportPng?.(),
    exportWorkspace: () => args.workspaces.exportCurrent(),
    chooseWorkspace: () => choosers.choose("workspace"),
    openLink: (page) => void openLink(page),
  };
  useChartCommands({ active: args.active, actions: args.actions, marks: viewMenuMarks(prefs), menu });

  const ibLive = args.ib.live;
  const hasReplay = args.hasReplay === true;
  const debrief = args.startDebrief !== undefined;
  const png = args.exportPng !== undefined;
  const csv = args.chooseCsv !== undefined;
  const line = args.addLineAtPoc !== undefined;
  const zone = args.addVaZone !== undefined;
  // Rebuilt when a label changes (the IB entry) or an entry comes or goes; each run reads the chart's state then.
  const palette = useMemo(() => {
    const l = () => latest.current;
    const setDialogs = (patch: Parameters<ChartDialogsState["setDialogs"]>[0]) => l().dialogs.setDialogs(patch);
    const toggle = (key: "watchboardOn" | "syncCrosshair") => () => l().setPrefs({ [key]: !l().prefs[key] });
    return chartPaletteCommands({
      mod: modKeyLabel,
      ibLive,
      replay: hasReplay,
      action: (id) => l().actions[id]?.(),
      setView: (view) => l().setPrefs({ view }),
      setTheme: (themeName) => l().setPrefs({ themeName }),
      toggleWatchboard: toggle("watchboardOn"),
      toggleSyncCrosshair: toggle("syncCrosshair"),
      openConnections,
      connectIb: () => l().ib.connect(),
      disconnectIb: () => l().ib.disconnect(),
      newChartWindow: () => l().newChartWindow(),
      addOvernight: () => {
        const { sets, toast } = addOvernightSet(l().prefs.profileSets, Date.now());
        if (sets !== l().prefs.profileSets) l().setPrefs({ profileSets: sets });
        l().toast(toast.message, toast.tone);
      },
      nest: (request) => {
        l().setPrefs({ insightsOpen: true });
        l().dialogs.signalNest(request);
      },
      addLineAtPoc: line ? () => l().addLineAtPoc?.() : undefined,
      addVaZone: zone ? () => l().addVaZone?.() : undefined,
      chooseCsv: csv ? () => l().chooseCsv?.() : undefined,
      loadSample: () => l().loadSample(),
      exportPng: png ? () => l().exportPng?.() : undefined,
      openMorningBrief: () => setDialogs({ morningBrief: true }),
      openSettings: (reset = false) => setDialogs({ settings: true, resetConfirm: reset }),
      openFeedback: () => setDialogs({ feedback: true }),
      openWhatsNew: openRelease("whatsnew"),
      openAbout: openRelease("about"),
      startTour: () => setDialogs({ tourStep: 0 }),
      startDebrief: debrief ? () => l().startDebrief?.() : undefined,
      openShortcuts: () => setDialogs({ shortcuts: true }),
      openReading: () => {
        const p = l().prefs;
        l().setPrefs({
          railCollapsed: false,
          railGroup: "style",
          openSections: withSectionOpen(p.openSections, railFolds.theme, true),
        });
      },
    });
  }, [ibLive, hasReplay, debrief, png, csv, line, zone]);

  // Kept across renders (the dialogs are memoised); each pick reads the chart's state then.
  const levelFiles = args.importLevelSet !== undefined;
  const files = useMemo(
    (): Partial<Record<ChooserKind, (file: File) => void>> => ({
      workspace: (file) => void latest.current.workspaces.importWorkspaceFile(file),
      ...(levelFiles ? { levels: (file: File) => latest.current.importLevelSet?.(file) } : {}),
    }),
    [levelFiles],
  );
  return { palette, choosers, files, openWhatsNew, checkUpdates };
}

const openWhatsNew = openRelease("whatsnew");
const checkUpdates = () => void releaseHost()?.checkByHand();
