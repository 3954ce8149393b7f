import { memo, useCallback, useEffect, useState } from "react";
import type { CompassRead, CompassSide } from "../../analytics";
import { Tooltip } from "../../shell/ui";
import {
  compassDetailRows,
  compassLegend,
  compassPill,
  compassScaleText,
  compassSideHint,
  compassTitleHint,
  compassVetoDir,
  signedScore,
} from "./readRules";
import { sameData } from "./sameData";
import "./nest.css";

const compassTitle = (
  <Tooltip text={compassTitleHint}>
    <span className="nest-compass-title">Compass</span>
  </Tooltip>
);

// A pill shows the side's class only: the scores behind it move every batch, the pill rarely.
const Pill = memo(function Pill({
  side,
  cls,
  veto,
  open,
  onToggle,
}: {
  side: CompassSide["side"];
  cls: CompassSide["class"];
  veto: "up" | "down" | null;
  open: boolean;
  onToggle: () => void;
}) {
  return (
    <Tooltip text={compassSideHint(side, cls, veto)}>
      <button
        type="button"
        className={`nest-pill nest-pill-${side === "long" ? "up" : "down"}`}
        data-class={cls}
        aria-expanded={open}
        onClick={onToggle}
      >
        {compassPill({ side, class: cls })}
      </button>
    </Tooltip>
  );
});

/** The compass card at the top of the read tab: a pill per side, and the factors behind them on demand. */
export const Compass = memo(function Compass({ compass }: { compass: CompassRead }) {
  const [open, setOpen] = useState(false);

  useEffect(() => {
    if (!open) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") setOpen(false);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [open]);

  const toggle = useCallback(() => setOpen((v) => !v), []);
  const { long, short } = compass;
  const rows = open ? compassDetailRows(compass) : null;

  return (
    <div className="nest-compass" data-testid="compass">
      <div className="nest-compass-row">
        {compassTitle}
        <Pill side="long" cls={long.class} veto={compassVetoDir(long)} open={open} onToggle={toggle} />
        <Pill side="short" cls={short.class} veto={compassVetoDir(short)} open={open} onToggle={toggle} />
      </div>
      {rows && (
        <div className="nest-compass-details" data-testid="compass-details">
          <div className="nest-compass-head">
            <b>Compass factors</b>
            <span className="nest-dim">Location, not a signal</span>
          </div>
          <div className="nest-compass-scores">
            <span>
              {compassPill(long)} ({signedScore(long.score)})
            </span>
            <span>
              {compassPill(short)} ({signedScore(short.score)})
            </span>
          </div>
          <p className="nest-small nest-dim">{compassScaleText}</p>
          <ul className="nest-compass-factors">
            {rows.factors.map((f, i) => (
              <li key={i}>
                <span className={`nest-glyph nest-tone-${f.tone}`}>{f.glyph}</span>
                {f.text}
              </li>
            ))}
            {rows.vetoes.map((text, i) => (
              <li key={`veto-${i}`} className="nest-tone-gold" data-veto>
                <span className="nest-glyph">◆</span>
                {text}
              </li>
            ))}
          </ul>
          <p className="nest-small nest-dim">{compassLegend}</p>
        </div>
      )}
    </div>
  );
}, sameData);
