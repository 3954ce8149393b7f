import { useState } from "react";
import { keymapKey, parseKeymap, type Keymap } from "../chart/hotkeys";
import { readStore, writeStore } from "../store/stores";
import { FeedbackDialog } from "./feedback/FeedbackDialog";
import type { FeedbackContext } from "./feedback/feedback";
import { ShortcutsSheet } from "./shortcuts/ShortcutsSheet";
import { useMenuTable } from "./tabs/use-menu";
import { Modal } from "./ui/Modal";

export interface WindowDialogsProps {
  /** True while the owner's tab is the visible one: the menu items act only then. */
  active: boolean;
  capturePng: () => string | null;
  context: FeedbackContext;
  /** Which of the two is open, when the owner holds it (its other ways to open them, a header button, a key). */
  open?: { readonly feedback: boolean; readonly shortcuts: boolean };
  onOpen?: (patch: { feedback?: boolean; shortcuts?: boolean }) => void;
}

/** The dialogs of the Help menu every tab kind offers: send feedback and the keyboard shortcuts. */
export function WindowDialogs({ active, capturePng, context, open, onOpen }: WindowDialogsProps) {
  const [own, setOwn] = useState({ feedback: false, shortcuts: false });
  const shown = open ?? own;
  const feedbackOpen = shown.feedback;
  const shortcutsOpen = shown.shortcuts;
  const setFeedbackOpen = (feedback: boolean) => (onOpen ? onOpen({ feedback }) : setOwn((o) => ({ ...o, feedback })));
  const setShortcutsOpen = (shortcuts: boolean) =>
    onOpen ? onOpen({ shortcuts }) : setOwn((o) => ({ ...o, shortcuts }));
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
    </>
  );
}
