// Where the close box of a profile stands while prices arrive.

import { inSessionWindow } from "../../analytics/exchangeTime";
import type { Profile } from "../../analytics/profile";

/** A live price older than this after the last period's end leaves the profile's own close. */
export const LIVE_CLOSE_GRACE_MS = 90_000;

/**
 * Whether the close box follows the live price at `nowMs`: while the profile's
 * last period ended at most 90 s ago and now lies inside its session window (when
 * it has one); never for a composite.
 */
export function closeFollowsLive(
  profile: Pick<Profile, "periods" | "config">,
  composite: boolean,
  livePrice: number | undefined,
  nowMs: number,
): livePrice is number {
  if (composite || livePrice === undefined || !Number.isFinite(livePrice)) return false;
  const last = profile.periods[profile.periods.length - 1];
  if (last === undefined || !Number.isFinite(last.endTime)) return false;
  if (last.endTime < nowMs - LIVE_CLOSE_GRACE_MS) return false;
  const { sessionStartMinuteUtc: start, sessionEndMinuteUtc: end, sessionZone } = profile.config;
  return !(
    typeof start === "number" &&
    typeof end === "number" &&
    Number.isFinite(start) &&
    Number.isFinite(end) &&
    !inSessionWindow(nowMs, start, end, sessionZone)
  );
}

/** The price the close box marks at `nowMs`: the live price while it follows it, otherwise the profile's close. */
export function liveCloseFor(
  profile: Pick<Profile, "close" | "periods" | "config">,
  composite: boolean,
  livePrice: number | undefined,
  nowMs: number,
): number {
  return closeFollowsLive(profile, composite, livePrice, nowMs) ? livePrice : profile.close;
}
