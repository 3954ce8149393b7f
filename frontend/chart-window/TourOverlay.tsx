// The onboarding tour's card over the window, with the highlighted element left
// uncovered between four dimmed bands.

import { useEffect, useState } from "react";
import { tourBodyOf, tourCardPlace, tourCardWidth, tourSteps, type TourRect } from "../chart/tourSteps";
import { Icon } from "../shell/icons/Icon";
import { modKeyLabel } from "../shell/ui/app-info";
import { cx } from "../shell/ui/cx";
import "./frame.css";

export interface TourOverlayProps {
  step: number;
  onNext: () => void;
  onDone: () => void;
  onAction?: () => void;
  isSample: boolean;
}

function anchorRect(anchor: string | undefined): TourRect | null {
  if (anchor === undefined) return null;
  const el = document.querySelector(`[data-tour="${CSS.escape(anchor)}"]`);
  if (!el) return null;
  const r = el.getBoundingClientRect();
  return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
}

const windowSize = () => ({ width: window.innerWidth || 1440, height: window.innerHeight || 900 });

export function TourOverlay({ step, onNext, onDone, onAction, isSample }: TourOverlayProps) {
  const s = tourSteps[step];
  const [layout, setLayout] = useState(() => ({ rect: anchorRect(s?.anchor), win: windowSize() }));
  useEffect(() => {
    const measure = () => setLayout({ rect: anchorRect(s?.anchor), win: windowSize() });
    measure();
    window.addEventListener("resize", measure);
    return () => window.removeEventListener("resize", measure);
  }, [s?.anchor]);
  if (s === undefined) return null;

  const { rect, win } = layout;
  const place = tourCardPlace(rect, s.placement, win);
  const last = step === tourSteps.length - 1;
  return (
    <div className={cx("vm-tour", rect === null && "vm-tour-blur")} data-tour-step={step}>
      {rect !== null ? (
        <>
          <div className="vm-tour-band" style={{ left: 0, top: 0, width: win.width, height: Math.max(0, rect.top) }} />
          <div className="vm-tour-band" style={{ left: 0, top: rect.bottom, width: win.width, bottom: 0 }} />
          <div
            className="vm-tour-band"
            style={{ left: 0, top: rect.top, width: Math.max(0, rect.left), height: rect.bottom - rect.top }}
          />
          <div
            className="vm-tour-band"
            style={{ left: rect.right, top: rect.top, right: 0, height: rect.bottom - rect.top }}
          />
          <div
            className="vm-tour-ring"
            style={{
              left: rect.left - 3,
              top: rect.top - 3,
              width: rect.right - rect.left + 6,
              height: rect.bottom - rect.top + 6,
            }}
          />
        </>
      ) : (
        <div className="vm-tour-band" style={{ inset: 0 }} />
      )}
      <div
        className="vm-tour-card reading-zoom"
        role="dialog"
        aria-label={s.title}
        style={{ left: place.left, top: place.top, width: tourCardWidth }}
      >
        <div className="vm-tour-title">
          <Icon name="lightbulb" size={16} />
          <span>{s.title}</span>
        </div>
        <p className="vm-tour-body">{tourBodyOf(s, isSample, modKeyLabel)}</p>
        <div className="vm-tour-dots" aria-hidden="true">
          {tourSteps.map((_, i) => (
            <span key={i} className={cx("vm-tour-dot", i === step && "vm-tour-dot-on")} />
          ))}
        </div>
        <div className="vm-tour-buttons">
          <button type="button" className="vm-tour-skip" onClick={onDone}>
            Skip
          </button>
          {s.action !== undefined && onAction ? (
            <button type="button" className="vm-tour-action" onClick={onAction}>
              {s.action}
            </button>
          ) : null}
          <button type="button" className="vm-tour-next" autoFocus onClick={last ? onDone : onNext}>
            {last ? "Got it" : "Next"}
          </button>
        </div>
      </div>
    </div>
  );
}
