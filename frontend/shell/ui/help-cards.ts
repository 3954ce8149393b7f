import { modKeyLabel } from "./app-info";

export interface HelpCard {
  title: string;
  body: string;
}

/** The short explanations shown over the chart window's controls and panels. */
export const helpCards = {
  railChart: {
    title: "Chart",
    body: "Sets what the chart shows: the view, the session picker, TPO period length, tick increment, the session window, the initial balance with its extension zones, and the profile sets.",
  },
  railStyle: {
    title: "Style",
    body: "How everything looks: themes, colours and markers for each profile set, how the value area is drawn, and reading options.",
  },
  railTools: {
    title: "Tools",
    body: "Your drawings and the measure tool, price alerts and reference events, and the engines that draw reference levels for you.",
  },
  railData: {
    title: "Data",
    body: "Where the data comes from: Connections for IB Gateway or Databento, importing a CSV file, or a fresh sample session.",
  },
  watchBoard: {
    title: "Watchlist board",
    body: "A quick morning scan: one row per symbol showing where it trades against yesterday's value, its day type and whether it is one-timeframing. Click a row to load that symbol.",
  },
  viewSwitch: {
    title: "Two ways to see the market",
    body: "Multi shows the days side by side. Composite merges a range of dates into a single profile.",
  },
  symbolPill: {
    title: "Symbol",
    body: "Search the futures tickers or pick a recent one, and choose which feed this chart uses.",
  },
  headerStats: {
    title: "The session at a glance",
    body: "Last price, point of control, value area, range and volume of the session you are viewing. The badges describe the latest session.",
  },
  drawerRead: {
    title: "Read",
    body: "The day's read: day type, open type, how value is moving, structure flags, the game plan, the raw numbers and the period table.",
  },
  drawerStats: {
    title: "Stats",
    body: "How similar setups played out across the loaded sessions, the days most like today, and the balance map. History, not a signal.",
  },
  drawerLevels: {
    title: "Levels",
    body: "Stacks of levels that line up, and the magnet map. Click a row to draw its line on the chart.",
  },
  drawerPlan: {
    title: "Plan",
    body: "Scenario plans built from pieces, armed and then tracked live. A plan's levels are frozen when you arm it.",
  },
  drawerJournal: {
    title: "Notes",
    body: "The day's log: your notes, notes pinned to a price, alerts that fired (written in for you), and a copy of the whole day.",
  },
  drawerLearn: {
    title: "Learn",
    body: "The glossary. Underlined words anywhere in the panels link to their entry here.",
  },
  toolPalette: {
    title: "Drawing tools",
    body: "Pick a tool and draw on the chart. Everything you draw is listed under Tools.",
  },
  replayTransport: {
    title: "Replay",
    body: "Replay by bar or by period. P plays and pauses, the arrow keys step one period, Shift with an arrow steps one minute, and the slider scrubs minute by minute.",
  },
  zoomCluster: {
    title: "Zoom",
    body: "Plus and minus zoom; the circle fits the chart again. On the multi view a double click fits the recent days, and Shift with a double click fits all of the history.",
  },
  autoCenter: {
    title: "Auto center",
    body: "Keeps the current price in the middle with a gap to the right of the newest bar. Turn it on in Style; dragging the chart releases it.",
  },
  crowsNest: {
    title: "Zare'v Udiv",
    body: "The panel that reads the day for you. Open and close it with the ] key.",
  },
  morningBrief: {
    title: "Morning Brief",
    body: "One page to read before the open. Copy it as text or save it as a PDF.",
  },
  captainsLog: {
    title: "Vizuded'u Vad",
    body: "The process log of a trading build.",
  },
  tessmoor: {
    title: "Tessmoor",
    body: "The trading desk of a trading build. It can be popped out into a window of its own.",
  },
  newWindow: {
    title: "New chart window",
    body: "Opens a second chart in its own window. A price you hover over is marked in every open window.",
  },
  feedback: {
    title: "Send feedback",
    body: "Report a bug or send an idea to Tolvane Traders.",
  },
  settings: {
    title: "Settings",
    body: `Display and privacy options, shortcuts you can remap, workspace and settings backup, and what is new. Open the command palette with ${modKeyLabel}K`,
  },
} satisfies Record<string, HelpCard>;

export type HelpCardKey = keyof typeof helpCards;
