import { useEffect, useState, useSyncExternalStore } from "react";
import { isDesktop } from "../../core/core";
import { readStore, writeStore } from "../../store/stores";
import { useToast } from "../ui";
import { UpdateHost, type UpdateHostState } from "./update-host";
import { checkForUpdate, installUpdateAndRelaunch } from "./updater";
import { skippedVersion, skipVersion, whatsNewKey } from "./updates";

// The start-up rules (What's new, the quiet update check) run once per page load,
// however often the main chart mounts.
let startedThisRun = false;

/** The main chart's update host, started once per run. */
export function useUpdateHost(): [UpdateHost, UpdateHostState] {
  const toast = useToast();
  const [host] = useState(
    () =>
      new UpdateHost({
        desktop: isDesktop(),
        check: checkForUpdate,
        install: installUpdateAndRelaunch,
        notify: (message, tone) => toast(message, tone),
        readWhatsNew: () => readStore(whatsNewKey),
        writeWhatsNew: (record) => void writeStore(whatsNewKey, record),
        skippedVersion,
        skipVersion,
      }),
  );
  const state = useSyncExternalStore(
    (l) => host.subscribe(l),
    () => host.state,
  );
  useEffect(() => {
    if (startedThisRun) return;
    startedThisRun = true;
    void host.start();
  }, [host]);
  return [host, state];
}
