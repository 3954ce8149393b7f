// The chart window's settings dialog: the program's version and the maker's pages,
// the tools, the window-wide switches, the opening framework, the theme and its
// colours, the file of every setting with the automatic backups, and the reset.

import { useState, type ReactNode } from "react";
import { productSettings } from "../../core/productSettings";
import { effectiveChartTheme } from "../../chart/themes";
import { crashReportsOn, setCrashReports } from "../../shell/crash/crash-report";
import { setShowFeedName, useShowFeedName } from "../../shell/connections/feed-name";
import { Icon } from "../../shell/icons/Icon";
import { appVersion, modKeyLabel } from "../../shell/ui/app-info";
import { Modal } from "../../shell/ui/Modal";
import { Kbd } from "../../shell/ui/small";
import { Switch } from "../../shell/ui/Switch";
import { openLink } from "../../shell/updates/site-links";
import { SegmentedControl, ThemeColorRow } from "../canvas/SmallControls";
import { setHoverCards, useHoverCards } from "../hoverCardsSwitch";
import type { ChartViewPrefs } from "../prefs/viewPrefs";
import { SettingsBackupPanel } from "./SettingsBackupPanel";
import "./settings.css";

export interface SettingsDialogProps {
  open: boolean;
  onClose: () => void;
  prefs: ChartViewPrefs;
  setPrefs: (patch: Partial<ChartViewPrefs>) => void;
  /** Asks the updater by hand; absent outside the program. */
  onCheckUpdates?: () => void;
  onOpenPalette: () => void;
  onOpenShortcuts: () => void;
  onOpenWhatsNew: () => void;
  onStartTour: () => void;
  onExport: () => void;
  /** Opens the settings file chooser. */
  onImport: () => void;
  /** The message line of the backup section ("" for none). */
  message: string;
  resetConfirm: boolean;
  onResetConfirm: (asking: boolean) => void;
  onConfirmReset: () => void;
}

const backgroundRows = [
  ["Background", "bg"],
  ["Panel", "panel"],
  ["Grid lines", "grid"],
  ["Axis", "axis"],
  ["Borders", "border"],
  ["Text", "text"],
  ["Muted text", "textMuted"],
] as const;

const chartColorRows = [
  ["TPOC", "poc"],
  ["VPOC", "vpoc"],
  ["Single print", "tpoSingle"],
  ["Initial balance", "ibEdge"],
  ["Halfback", "halfback"],
  ["Open / close", "up"],
  ["Buying tail", "buyTail"],
  ["Selling tail", "sellTail"],
  ["Volume high", "volHigh"],
  ["Volume mid", "volMid"],
  ["Volume low", "volLow"],
  ["Overnight high", "onVolHigh"],
  ["Overnight mid", "onVolMid"],
  ["Overnight low", "onVolLow"],
] as const;

const frameworks = [
  { value: "tolvane", label: "Tolvane" },
  { value: "traditional", label: "Traditional" },
  { value: "both", label: "Both" },
] as const;

const themes = [
  { value: "dark", label: "Dark" },
  { value: "calm", label: "Calm" },
  { value: "cb", label: "CB safe" },
] as const;

export function SettingsDialog(props: SettingsDialogProps) {
  return (
    <Modal open={props.open} onClose={props.onClose} title="Settings" width={480} dock="left">
      <SettingsBody {...props} />
    </Modal>
  );
}

function Section({ title, aside, children }: { title: string; aside?: ReactNode; children: ReactNode }) {
  return (
    <section className="vm-settings-section" aria-label={title}>
      <div className="vm-settings-heading">
        <h3 className="vm-settings-title">{title}</h3>
        {aside}
      </div>
      {children}
    </section>
  );
}

function ToolButton({
  icon,
  label,
  hint,
  onClick,
}: {
  icon: string;
  label: string;
  hint?: string;
  onClick: () => void;
}) {
  return (
    <button type="button" className="vm-button vm-settings-tool" onClick={onClick}>
      <Icon name={icon} size={14} />
      <span className="vm-settings-tool-label">{label}</span>
      {hint ? <Kbd>{hint}</Kbd> : null}
    </button>
  );
}

// Mounted each time the dialog opens, so the crash-report switch is read again then.
function SettingsBody(p: SettingsDialogProps) {
  const { prefs, setPrefs } = p;
  const [crashOn, setCrashOn] = useState(crashReportsOn);
  const showName = useShowFeedName();
  const hoverCards = useHoverCards();
  const theme = effectiveChartTheme(prefs.themeName, prefs.styleOverrides, prefs.chartMode);
  const setColor = (field: string, color: string) =>
    setPrefs({ styleOverrides: { ...prefs.styleOverrides, [field]: color } });
  const hasOverrides = Object.keys(prefs.styleOverrides).length > 0;
  // Each tool closes the dialog before it opens.
  const tool = (open: () => void) => () => {
    p.onClose();
    open();
  };
  const support = productSettings.supportAddress;

  return (
    <div className="vm-settings">
      <Section title="Subscription">
        <p className="vm-settings-version">Vellamont v{appVersion}</p>
        {p.onCheckUpdates ? (
          <button type="button" className="vm-button" onClick={p.onCheckUpdates}>
            <Icon name="refresh" size={14} />
            Check for updates
          </button>
        ) : null}
        <div className="vm-settings-row">
          <button type="button" className="vm-button" onClick={() => void openLink("billing")}>
            Manage billing
          </button>
          <button type="button" className="vm-button" onClick={() => void openLink("refund")}>
            Refund policy
          </button>
          <button type="button" className="vm-button" onClick={() => void openLink("support")}>
            Help
          </button>
        </div>
        <p className="vm-settings-note">
          Manage billing opens your subscription: receipts, card, and cancel. Questions: {support}
        </p>
      </Section>

      <Section title="Tools & shortcuts">
        <div className="vm-settings-grid">
          <ToolButton icon="command" label="Command palette" hint={`${modKeyLabel}K`} onClick={tool(p.onOpenPalette)} />
          <ToolButton icon="help" label="Keyboard shortcuts" hint="?" onClick={tool(p.onOpenShortcuts)} />
          <ToolButton icon="lightbulb" label="What's new" onClick={tool(p.onOpenWhatsNew)} />
          <ToolButton icon="anchor" label="Replay the tour" onClick={tool(p.onStartTour)} />
        </div>
      </Section>

      <Section title="Chart">
        <Switch
          label="Remember chart settings per symbol"
          checked={prefs.symbolMemoryOn}
          onChange={(symbolMemoryOn) => setPrefs({ symbolMemoryOn })}
        />
        <p className="vm-settings-note">
          Each symbol keeps its own chart setup (profile sets, letter height, sessions, display options). Load NQ and it
          looks the way you last left NQ; gold keeps its gold settings. Drawings and your levels are always saved per
          symbol either way. Off: settings follow you across symbols.
        </p>
        <Switch label="Show the data feed's name beside the ticker" checked={showName} onChange={setShowFeedName} />
        <p className="vm-settings-note">
          Off: the feed&apos;s name is hidden beside the ticker and in the grid&apos;s cells. The dot still shows the
          feed&apos;s state; click it for the feed menu.
        </p>
        <Switch
          label="Show hover cards for VWAP, IB zones and balance areas"
          checked={hoverCards}
          onChange={setHoverCards}
        />
      </Section>

      <Section title="Help">
        <Switch label="Show help cards" checked={prefs.helpCards} onChange={(helpCards) => setPrefs({ helpCards })} />
        <p className="vm-settings-note">
          Hover any major part of the app for a moment and a small card explains what it does. Turn this off once you
          know your way around.
        </p>
      </Section>

      <Section title="Privacy">
        <Switch
          label="Send crash reports automatically"
          checked={crashOn}
          onChange={(on) => {
            setCrashOn(on);
            setCrashReports(on);
            setPrefs({ crashReports: on });
          }}
        />
        <p className="vm-settings-note">
          Off by default. When on, a crash sends the same redacted diagnostics as Copy diagnostics (the error, stack,
          version, and platform; never your chart data, notes, or symbols) to Tolvane Traders so the bug gets fixed. You
          can also send any crash manually from the crash screen.
        </p>
      </Section>

      <Section title="Opening framework">
        <SegmentedControl
          label="Opening framework"
          value={prefs.openFramework}
          options={frameworks}
          onChange={(openFramework) => setPrefs({ openFramework })}
        />
        <p className="vm-settings-note">
          How the open reads across the app. Tolvane speaks gaps and chop zones (gap-and-go, gap-fill-and-go,
          gap-and-chop, inside open); Traditional speaks the classic open types (Open-Drive, Open-Test-Drive,
          Open-Rejection-Reverse, Open-Auction). Both shows the Tolvane read first with the traditional label beside it.
        </p>
      </Section>

      <Section title="Theme">
        <SegmentedControl
          label="Chart theme"
          value={prefs.themeName}
          options={themes}
          onChange={(themeName) => setPrefs({ themeName })}
        />
      </Section>

      <Section title="Background & surface">
        <div className="vm-settings-colors">
          {backgroundRows.map(([label, field]) => (
            <ThemeColorRow key={field} label={label} field={field} theme={theme} set={setColor} />
          ))}
        </div>
      </Section>

      <Section
        title="Chart colors"
        aside={
          hasOverrides ? (
            <button type="button" className="vm-settings-link" onClick={() => setPrefs({ styleOverrides: {} })}>
              Reset to theme
            </button>
          ) : null
        }
      >
        <div className="vm-settings-colors">
          {chartColorRows.map(([label, field]) => (
            <ThemeColorRow key={field} label={label} field={field} theme={theme} set={setColor} />
          ))}
        </div>
      </Section>

      <Section title="Backup & transfer">
        <p className="vm-settings-note">
          Save every setting, workspace, saved level, and drawing to a file, or load one back. Use this to move your
          settings to another machine, or just to keep a backup.
        </p>
        <div className="vm-settings-row">
          <button type="button" className="vm-button" onClick={p.onExport}>
            <Icon name="upload" size={14} />
            Export settings
          </button>
          <button type="button" className="vm-button" onClick={p.onImport}>
            <Icon name="download" size={14} />
            Import settings
          </button>
        </div>
        {p.message !== "" ? (
          <p className="vm-settings-message" role="status">
            {p.message}
          </p>
        ) : null}
        <SettingsBackupPanel />
      </Section>

      <section className="vm-settings-section vm-settings-reset" aria-label="Reset all settings">
        <div className="vm-settings-reset-text">
          <div className="vm-settings-reset-title">Reset all settings</div>
          <p className="vm-settings-note">
            Restores the default layout, theme, and toggles. Keeps your reading font and zoom, saved workspaces, and
            lines.
          </p>
        </div>
        {p.resetConfirm ? (
          <div className="vm-settings-row">
            <button type="button" className="vm-button vm-settings-danger" onClick={p.onConfirmReset}>
              Confirm reset
            </button>
            <button type="button" className="vm-button" onClick={() => p.onResetConfirm(false)}>
              Cancel
            </button>
          </div>
        ) : (
          <button type="button" className="vm-button" onClick={() => p.onResetConfirm(true)}>
            <Icon name="refresh" size={14} />
            Reset to defaults
          </button>
        )}
      </section>
    </div>
  );
}
