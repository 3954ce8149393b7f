import { useMenuTable } from "../tabs/use-menu";
import { AboutDialog } from "./AboutDialog";
import { UpdateDialog } from "./UpdateDialog";
import { useUpdateHost } from "./use-update-host";
import { WhatsNewDialog } from "./WhatsNewDialog";

export interface ReleaseDialogsProps {
  /** The chart's light mode picks the logo marks drawn for light backgrounds. */
  light?: boolean;
  /** The build's Rithmic switch: the partner's notices in About. */
  rithmic?: boolean;
  /** What's new after an update and the quiet update check at start: the main window's only. */
  startRules?: boolean;
}

/**
 * What's new, About and the update dialog of a window's first chart. Their menu items act
 * whichever tab of the window is showing: they are about the program, not a chart.
 */
export function ReleaseDialogs({ light = false, rithmic = false, startRules = true }: ReleaseDialogsProps) {
  const [host, state] = useUpdateHost(startRules);
  useMenuTable({
    whatsnew: () => host.menu("whatsnew"),
    about: () => host.menu("about"),
    "check-updates": () => host.menu("check-updates"),
  });
  return (
    <>
      <WhatsNewDialog
        open={state.whatsNewOpen}
        onClose={() => host.closeWhatsNew()}
        sinceVersion={state.whatsNewSince}
      />
      <AboutDialog
        open={state.aboutOpen}
        onClose={() => host.closeAbout()}
        markSrc={light ? "/vm-logo-mark-black.png" : "/vm-logo-mark-white.png"}
        pboSrc={light ? "/rithmic-pbo-dark.png" : "/rithmic-pbo-white.png"}
        rithmic={rithmic}
      />
      <UpdateDialog
        open={state.info !== null}
        info={state.info}
        busy={state.busy}
        onUpdateNow={() => void host.updateNow()}
        onRemindLater={() => host.remindLater()}
        onSkip={() => host.skip()}
      />
    </>
  );
}
