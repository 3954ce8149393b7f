// The chart window's two update operations over the shell's updater and process
// facilities.

import {
  checkForUpdate as askUpdater,
  downloadAndInstallUpdate,
  restartProcess,
  type UpdateOffer as FacilityOffer,
} from "../../core/facilities";
import type { UpdateOffer } from "./updates";

export type { FacilityOffer };

/** Null when the running version is the newest; fails when the check fails. */
export async function checkForUpdate(): Promise<FacilityOffer | null> {
  return askUpdater();
}

/** Downloads and installs the offer in one step, then restarts the program. */
export async function installUpdateAndRelaunch(offer: FacilityOffer): Promise<void> {
  await downloadAndInstallUpdate(offer);
  await restartProcess();
}

/** What the update dialog shows of an offer. */
export function offerInfo(offer: FacilityOffer): UpdateOffer {
  const info: UpdateOffer = { version: offer.version, notes: (offer.body ?? "").trim() };
  if (offer.date !== undefined) info.date = offer.date;
  return info;
}
