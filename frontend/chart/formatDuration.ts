// A short age for the feed pill's status line: seconds below a minute, minutes below
// an hour, hours with one decimal above.

/** "<s>s" (at least 1), "<m>m" or "<h.h>h". */
export function formatDuration(ms: number): string {
  if (ms < 60_000) return `${Math.max(1, Math.round(ms / 1000))}s`;
  if (ms < 3_600_000) return `${Math.round(ms / 60_000)}m`;
  return `${(ms / 3_600_000).toFixed(1)}h`;
}
