// The drawing rail's icons: 16 × 16 line drawings in the current text colour.

import type { ReactElement } from "react";

const paths: Record<string, ReactElement> = {
  cursor: <path d="M4 2.5v10l2.6-2.4 1.9 4 1.6-.8-1.9-3.9H12z" />,
  lines: (
    <>
      <path d="M3 13L13 3" />
      <circle cx="3" cy="13" r="1.4" />
      <circle cx="13" cy="3" r="1.4" />
    </>
  ),
  fib: <path d="M2 3.5h12M2 6.5h12M2 9.5h12M2 12.5h12M4 3.5l7 9" />,
  patterns: <path d="M1.5 12l3.5-7 3 5 3-7 3.5 9" />,
  forecast: (
    <>
      <rect x="2.5" y="2.5" width="11" height="5" />
      <rect x="2.5" y="7.5" width="11" height="5" />
      <path d="M4 10.5l3-5 2 2 3-3" />
    </>
  ),
  text: <path d="M3 3.5h10M8 3.5v10M6 13.5h4" />,
  shapes: (
    <>
      <rect x="2" y="2.5" width="7" height="7" />
      <circle cx="10.5" cy="10.5" r="3.5" />
    </>
  ),
  stickers: (
    <>
      <circle cx="8" cy="8" r="6" />
      <path d="M5.5 9.5c1.3 1.5 3.7 1.5 5 0M6 6.2v.1M10 6.2v.1" />
    </>
  ),
  eraser: <path d="M6 13.5h7.5M2.8 9.7l6.3-6.3 4 4-6.1 6.1H5.8z" />,
  magnet: <path d="M3.5 2.5v5.5a4.5 4.5 0 009 0V2.5h-3V8a1.5 1.5 0 01-3 0V2.5zM3.5 5h3M9.5 5h3" />,
  stay: <path d="M8 1.8l1.9 3.9 4.3.6-3.1 3 .7 4.3L8 11.6l-3.8 2 .7-4.3-3.1-3 4.3-.6z" />,
  lock: (
    <>
      <rect x="3" y="7" width="10" height="7" rx="1" />
      <path d="M5.3 7V5a2.7 2.7 0 015.4 0v2" />
    </>
  ),
  unlock: (
    <>
      <rect x="3" y="7" width="10" height="7" rx="1" />
      <path d="M5.3 7V5a2.7 2.7 0 015.2-1" />
    </>
  ),
  eye: (
    <>
      <path d="M1.5 8s2.4-4.5 6.5-4.5S14.5 8 14.5 8s-2.4 4.5-6.5 4.5S1.5 8 1.5 8z" />
      <circle cx="8" cy="8" r="2" />
    </>
  ),
  eyeOff: (
    <>
      <path d="M1.5 8s2.4-4.5 6.5-4.5S14.5 8 14.5 8s-2.4 4.5-6.5 4.5S1.5 8 1.5 8z" />
      <circle cx="8" cy="8" r="2" />
      <path d="M2.5 13.5l11-11" />
    </>
  ),
  trash: <path d="M2.5 4h11M6 4V2.5h4V4M4 4l.7 9.5h6.6L12 4M6.7 6.5v5M9.3 6.5v5" />,
  layers: <path d="M8 2L1.8 5.2 8 8.4l6.2-3.2zM1.8 8L8 11.2 14.2 8M1.8 10.8L8 14l6.2-3.2" />,
  chevron: <path d="M3 1.5l2 2-2 2" />,
};

export function RailIcon({ name, size = 16 }: { name: string; size?: number }) {
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 16 16"
      fill="none"
      stroke="currentColor"
      strokeWidth={1.3}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
    >
      {paths[name] ?? null}
    </svg>
  );
}
