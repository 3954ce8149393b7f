import "./kit.css";

export interface HoverCardProps {
  x: number;
  y: number;
  title: string;
  lines: string[];
  /** Title colour; gold when none. */
  accent?: string;
  /** Place the card's bottom at y instead of its top. */
  above?: boolean;
}

/** A small card at (x, y) inside a positioned container (used over charts). */
export function HoverCard({ x, y, title, lines, accent, above }: HoverCardProps) {
  return (
    <div
      className="vm-hover-card reading-zoom"
      style={{ left: x, top: y, transform: above ? "translateY(-100%)" : undefined }}
    >
      <div className="vm-hover-card-title" style={{ color: accent ?? "var(--color-gold)" }}>
        {title}
      </div>
      {lines.map((l, i) => (
        <div key={i} className={i === 0 ? "vm-hover-card-line vm-hover-card-first" : "vm-hover-card-line"}>
          {l}
        </div>
      ))}
    </div>
  );
}
