import { useState } from "react";
import { keymapKey, parseKeymap, type Keymap } from "../chart/hotkeys";
import { readStore, writeStore } from "../store/stores";
import { FeedbackDialog } from "../shell/feedback/FeedbackDialog";
import type { FeedbackContext } from "../shell/feedback/feedback";
import { ShortcutsSheet } from "../shell/shortcuts/ShortcutsSheet";
import { useMenuTable } from "../shell/tabs/use-menu";
import { Modal } from "../shell/ui";
import { ReleaseDialogs } from "../shell/updates/ReleaseDialogs";

export interface ChartDialogsProps {
  /** The chart's label: the one labelled "main" also hosts the release dialogs. */
  label: string;
  /** True while the chart's tab is the visible one: its menu items act only then. */
  active: boolean;
  capturePng: () => string | null;
  context: FeedbackContext;
  light?: boolean;
}

/** The chart window's dialogs: feedback, keyboard shortcuts and, in the main chart, the release dialogs. */
export function ChartDialogs({ label, active, capturePng, context, light = false }: ChartDialogsProps) {
  const [feedbackOpen, setFeedbackOpen] = useState(false);
  const [shortcutsOpen, setShortcutsOpen] = useState(false);
  const [keymap, setKeymap] = useState<Keymap>(() => parseKeymap(readStore(keymapKey)));

  useMenuTable({ feedback: () => setFeedbackOpen(true), shortcuts: () => setShortcutsOpen(true) }, active);

  const changeKeymap = (next: Keymap) => {
    setKeymap(next);
    writeStore(keymapKey, next);
  };

  return (
    <>
      <FeedbackDialog
        open={feedbackOpen}
        onClose={() => setFeedbackOpen(false)}
        capturePng={capturePng}
        context={context}
      />
      <Modal open={shortcutsOpen} onClose={() => setShortcutsOpen(false)} title="Keyboard shortcuts" width={420}>
        <ShortcutsSheet overrides={keymap} onChange={changeKeymap} />
      </Modal>
      {label === "main" ? <ReleaseDialogs light={light} /> : null}
    </>
  );
}

/** The chart's canvas (as `chartAreaCanvas` picks it) as a PNG data address, or null. */
export function chartCanvasPng(top: HTMLCanvasElement | null): string | null {
  if (!top) return null;
  try {
    return top.toDataURL("image/png");
  } catch {
    return null;
  }
}
