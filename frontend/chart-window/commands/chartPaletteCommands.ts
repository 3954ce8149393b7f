// The chart window's entries of the command palette, in the order the palette lists
// them. Each entry's run reaches the chart through the deps; an entry whose action
// the chart does not have (no deps for it) is left out rather than listed dead.

import type { NestTakenKey } from "../panel/readRules";
import type { PaletteCommand } from "./palette";

export interface ChartPaletteDeps {
  /** "⌘" on Apple systems, else "Ctrl+". */
  readonly mod: string;
  /** The chart's IB feed is live: the IB entry disconnects. */
  readonly ibLive: boolean;
  /** The chart can start a replay of its focused session, or stop the one that runs. */
  readonly replay: boolean;
  /** Runs an action of the chart's action table (the keys' actions). */
  readonly action: (id: string) => void;
  readonly setView: (view: "multi" | "composite") => void;
  readonly setTheme: (theme: "dark" | "calm" | "cb") => void;
  readonly toggleWatchboard: () => void;
  readonly toggleSyncCrosshair: () => void;
  readonly openConnections: () => void;
  readonly connectIb: () => void;
  readonly disconnectIb: () => void;
  readonly newChartWindow: () => void;
  readonly addOvernight: () => void;
  /** Opens the reads panel on the part asked for. */
  readonly nest: (request: NestTakenKey) => void;
  readonly addLineAtPoc?: () => void;
  readonly addVaZone?: () => void;
  readonly chooseCsv?: () => void;
  readonly loadSample: () => void;
  readonly exportPng?: () => void;
  readonly openMorningBrief: () => void;
  /** Opens the settings dialog, with its reset step already asked when `reset`. */
  readonly openSettings: (reset?: boolean) => void;
  readonly openFeedback: () => void;
  readonly openWhatsNew: () => void;
  readonly openAbout: () => void;
  readonly startTour: () => void;
  readonly startDebrief?: () => void;
  readonly openShortcuts: () => void;
  /** Shows the rail's Style tab with its Theme section open. */
  readonly openReading: () => void;
}

type Entry = Omit<PaletteCommand, "run"> & { readonly run: (() => void) | undefined };

/** The palette's entries of the chart, in their order. */
export function chartPaletteCommands(d: ChartPaletteDeps): PaletteCommand[] {
  const entries: Entry[] = [
    { id: "view-multi", label: "View: Multi-session", group: "View", icon: "layers", run: () => d.setView("multi") },
    {
      id: "view-composite",
      label: "View: Composite",
      group: "View",
      icon: "layers",
      run: () => d.setView("composite"),
    },
    { id: "fit-recent", label: "Fit recent days", group: "View", hint: "0", run: () => d.action("resetZoom") },
    {
      id: "connections",
      label: "Connections...",
      group: "Data",
      icon: "bank",
      keywords: "feeds ib gateway databento rithmic connect disconnect hub",
      run: d.openConnections,
    },
    {
      id: "ib-connect",
      label: d.ibLive ? "Disconnect IB feed" : "Connect IB feed",
      group: "Data",
      run: d.ibLive ? d.disconnectIb : d.connectIb,
    },
    { id: "theme-dark", label: "Theme: Dark", group: "Theme", run: () => d.setTheme("dark") },
    { id: "theme-calm", label: "Theme: Calm", group: "Theme", run: () => d.setTheme("calm") },
    { id: "theme-cb", label: "Theme: CB safe (colorblind)", group: "Theme", run: () => d.setTheme("cb") },
    { id: "tg-watchboard", label: "Toggle watchlist board", group: "View", run: d.toggleWatchboard },
    { id: "tg-synccrosshair", label: "Toggle synced crosshair", group: "View", run: d.toggleSyncCrosshair },
    { id: "new-window", label: "New chart window", group: "View", run: d.newChartWindow },
    { id: "tg-vwap", label: "Toggle VWAP", group: "Display", hint: "V", run: () => d.action("toggleVwap") },
    {
      id: "add-overnight",
      label: "Add overnight profile",
      group: "Display",
      keywords: "on globex eth tpo overnight session set",
      run: d.addOvernight,
    },
    {
      id: "tg-replay",
      label: "Toggle replay",
      group: "Tools",
      hint: "R",
      run: d.replay ? () => d.action("toggleReplay") : undefined,
    },
    { id: "journal-note", label: "Add note", group: "Tools", icon: "scroll", run: () => d.nest("journal") },
    { id: "tg-measure", label: "Measure tool", group: "Tools", icon: "ruler", run: () => d.action("tool:measure") },
    { id: "add-line", label: "Add line at POC", group: "Levels", icon: "minus", run: d.addLineAtPoc },
    { id: "add-zone", label: "Add value-area zone", group: "Levels", icon: "square", run: d.addVaZone },
    { id: "import", label: "Import CSV…", group: "Data", icon: "download", run: d.chooseCsv },
    { id: "sample", label: "New sample session", group: "Data", icon: "anchor", run: d.loadSample },
    { id: "export", label: "Export PNG", group: "Data", icon: "camera", run: d.exportPng },
    { id: "morning-brief", label: "Morning Brief", group: "Data", icon: "book", run: d.openMorningBrief },
    { id: "settings", label: "Open settings", group: "App", icon: "settings", run: () => d.openSettings() },
    { id: "feedback", label: "Send feedback", group: "App", icon: "comment", run: d.openFeedback },
    { id: "whatsnew", label: "What's new", group: "App", run: d.openWhatsNew },
    { id: "about", label: "About Vellamont", group: "App", run: d.openAbout },
    { id: "replay-tour", label: "Replay the tour", group: "App", icon: "lightbulb", run: d.startTour },
    { id: "compass", label: "Compass", group: "View", run: () => d.nest("compass") },
    { id: "plan-new", label: "New battle plan scenario", group: "Session", run: () => d.nest("plan") },
    { id: "debrief", label: "Session Debrief", group: "Session", run: d.startDebrief },
    { id: "shortcuts", label: "Keyboard shortcuts", group: "App", hint: "?", run: d.openShortcuts },
    { id: "undo", label: "Undo drawing", group: "Edit", hint: `${d.mod}Z`, run: () => d.action("undo") },
    { id: "redo", label: "Redo drawing", group: "Edit", hint: `${d.mod}⇧Z`, run: () => d.action("redo") },
    { id: "reset", label: "Reset to defaults", group: "App", icon: "refresh", run: () => d.openSettings(true) },
    { id: "glossary", label: "Glossary (Learn tab)", group: "View", icon: "book", run: () => d.nest("learn") },
    { id: "reading", label: "Reading options (font, zoom)", group: "View", run: d.openReading },
  ];
  return entries.filter((e): e is PaletteCommand => e.run !== undefined);
}
