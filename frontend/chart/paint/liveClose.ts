// Where the close box of a profile stands while prices arrive.

import { inSessionWindow } from "../../analytics/exchangeTime";
import type { Profile } from "../../analytics/profile";

/** A live price older than this after the last period's end leaves the profile's own close. */
export const LIVE_CLOSE_GRACE_MS = 90_000;

/**
 * The price the close box marks at `nowMs`: the live price while the profile's
 * last period ended at most 90 s ago and now lies inside its session window (when
 * it has one); otherwise, and always for a composite, the profile's close.
 */
export function liveCloseFor(
  profile: Pick<Profile, "close" | "periods" | "config">,
  composite: boolean,
  livePrice: number | undefined,
  nowMs: number,
): number {
  if (composite || livePrice === undefined || !Number.isFinite(livePrice)) return profile.close;
  const last = profile.periods[profile.periods.length - 1];
  if (last === undefined || !Number.isFinite(last.endTime)) return profile.close;
  if (last.endTime < nowMs - LIVE_CLOSE_GRACE_MS) return profile.close;
  const { sessionStartMinuteUtc: start, sessionEndMinuteUtc: end, sessionZone } = profile.config;
  if (
    typeof start === "number" &&
    typeof end === "number" &&
    Number.isFinite(start) &&
    Number.isFinite(end) &&
    !inSessionWindow(nowMs, start, end, sessionZone)
  ) {
    return profile.close;
  }
  return livePrice;
}
