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

// The host of the mounted release dialogs, for the commands that open them from
// elsewhere in the page (the command palette, the settings dialog).
let pageHost: UpdateHost | null = null;

/** The page's update host while its release dialogs are mounted, else null. */
export function releaseHost(): UpdateHost | null {
  return pageHost;
}

/** The page's update host; with `startRules` (the main chart) it runs the start rules once per run. */
export function useUpdateHost(startRules = true): [UpdateHost, UpdateHostState] {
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
    pageHost = host;
    return () => {
      if (pageHost === host) pageHost = null;
    };
  }, [host]);
  useEffect(() => {
    if (!startRules || startedThisRun) return;
    startedThisRun = true;
    void host.start();
  }, [host, startRules]);
  return [host, state];
}
