import { useEffect, useState } from "react";
import { elapsedClockText } from "./feedLanes";

/** The time since `since` as minutes:seconds (hours in front from one hour), refreshed every second. */
export function LoadClock({ since }: { since: number }) {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = window.setInterval(() => setNow(Date.now()), 1_000);
    return () => window.clearInterval(timer);
  }, []);
  return <span className="vm-grid-clock">{elapsedClockText(now - since)}</span>;
}
