// The chart window's own dialogs: settings, the command palette and the agreement
// text, with the hidden file choosers of settings, workspaces and level sets, each
// cleared after a pick so the same file can be chosen again (the CSV one belongs to
// the chart's data tools).

import { memo, useRef, type ChangeEvent, type RefObject } from "react";
import { AgreementText } from "../shell/agreement/AgreementText";
import { downloadText } from "../shell/download";
import { Modal } from "../shell/ui/Modal";
import { pageStorage } from "../store/stores";
import { resetSettingsForCrash } from "./prefs/prefPresets";
import type { ChartViewPrefs } from "./prefs/viewPrefs";
import { CommandPalette } from "./commands/CommandPalette";
import type { PaletteCommand } from "./commands/palette";
import { SettingsDialog } from "./settings/SettingsDialog";
import { exportSettings, importSettingsFile, type SettingsFileDeps } from "./settings/settingsTransfer";
import type { ChartDialogsState } from "./useChartDialogs";

export type ChooserKind = "settings" | "workspace" | "levels";

export interface ChartChoosers {
  readonly refs: Readonly<Record<ChooserKind, RefObject<HTMLInputElement | null>>>;
  /** Opens that file chooser. */
  readonly choose: (kind: ChooserKind) => void;
}

export function useChartChoosers(): ChartChoosers {
  const settings = useRef<HTMLInputElement>(null);
  const workspace = useRef<HTMLInputElement>(null);
  const levels = useRef<HTMLInputElement>(null);
  const made = useRef<ChartChoosers | null>(null);
  made.current ??= {
    refs: { settings, workspace, levels },
    choose: (kind) => made.current?.refs[kind].current?.click(),
  };
  return made.current;
}

const accepts: Readonly<Record<ChooserKind, string>> = {
  settings: ".json,application/json",
  workspace: ".json,application/json",
  levels: ".json,application/json",
};

const chooserLabels: Readonly<Record<ChooserKind, string>> = {
  settings: "Settings file to import",
  workspace: "Workspace file to import",
  levels: "Level set file to import",
};

const pageSettingsDeps = (): SettingsFileDeps => ({
  storage: pageStorage(),
  download: (name, text) => downloadText(name, text),
  reload: () => window.location.reload(),
  later: (run, ms) => void window.setTimeout(run, ms),
  now: Date.now,
});

export interface ChartCommandDialogsProps {
  readonly state: ChartDialogsState;
  readonly prefs: ChartViewPrefs;
  readonly setPrefs: (patch: Partial<ChartViewPrefs>) => void;
  readonly palette: readonly PaletteCommand[];
  readonly choosers: ChartChoosers;
  /** What a chosen file goes to; a chooser without one takes nothing. */
  readonly files: Partial<Record<ChooserKind, (file: File) => void>>;
  readonly onCheckUpdates?: () => void;
  readonly openWhatsNew: () => void;
}

// Memoised: a live minute changes none of its props.
export const ChartCommandDialogs = memo(function ChartCommandDialogs(p: ChartCommandDialogsProps) {
  const { dialogs, setDialogs } = p.state;
  const settingsDeps = useRef<SettingsFileDeps | null>(null);
  settingsDeps.current ??= pageSettingsDeps();

  const picked = (kind: ChooserKind) => (e: ChangeEvent<HTMLInputElement>) => {
    const file = e.target.files?.[0];
    e.target.value = "";
    if (file === undefined) return;
    if (kind === "settings") {
      void importSettingsFile(file, settingsDeps.current!).then((settingsMessage) => setDialogs({ settingsMessage }));
      return;
    }
    p.files[kind]?.(file);
  };

  const closeSettings = () => setDialogs({ settings: false, resetConfirm: false });
  const confirmReset = () => {
    try {
      resetSettingsForCrash();
    } catch {
      // The page starts again from whatever was written.
    }
    settingsDeps.current!.reload();
  };

  return (
    <>
      <SettingsDialog
        open={dialogs.settings}
        onClose={closeSettings}
        prefs={p.prefs}
        setPrefs={p.setPrefs}
        onCheckUpdates={p.onCheckUpdates}
        onOpenPalette={() => setDialogs({ palette: true })}
        onOpenShortcuts={() => setDialogs({ shortcuts: true })}
        onOpenWhatsNew={p.openWhatsNew}
        onStartTour={() => setDialogs({ tourStep: 0 })}
        onExport={() => setDialogs({ settingsMessage: exportSettings(settingsDeps.current!) })}
        onImport={() => p.choosers.choose("settings")}
        message={dialogs.settingsMessage}
        resetConfirm={dialogs.resetConfirm}
        onResetConfirm={(resetConfirm) => setDialogs({ resetConfirm })}
        onConfirmReset={confirmReset}
      />
      <CommandPalette open={dialogs.palette} onClose={() => setDialogs({ palette: false })} commands={p.palette} />
      <Modal
        open={dialogs.terms}
        onClose={() => setDialogs({ terms: false })}
        title="End User License Agreement"
        width={720}
      >
        <AgreementText />
      </Modal>
      {(Object.keys(accepts) as ChooserKind[]).map((kind) => (
        <input
          key={kind}
          ref={p.choosers.refs[kind]}
          type="file"
          accept={accepts[kind]}
          aria-label={chooserLabels[kind]}
          data-chooser={kind}
          hidden
          onChange={picked(kind)}
        />
      ))}
    </>
  );
});
