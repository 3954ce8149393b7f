import { useEffect, useRef, useState, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { cx } from "./cx";
import type { HelpCard } from "./help-cards";
import { helpCardsOn } from "./help-switch";
import { boxOf, placeHelpCard, type Placement } from "./placement";
import "./kit.css";

/** Passing over controls shows nothing; a card appears after resting this long. */
export const helpCardDelayMs = 600;

/** Shows a help card over the children after the pointer rests on them. */
export function HelpTip({ card, children, className }: { card: HelpCard; children: ReactNode; className?: string }) {
  const wrapRef = useRef<HTMLSpanElement>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const [place, setPlace] = useState<Placement | null>(null);

  const cancel = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
    setPlace(null);
  };

  useEffect(
    () => () => {
      if (timer.current !== null) clearTimeout(timer.current);
    },
    [],
  );

  const enter = () => {
    if (!helpCardsOn) return;
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = setTimeout(() => {
      timer.current = null;
      if (wrapRef.current) setPlace(placeHelpCard(boxOf(wrapRef.current), window.innerWidth));
    }, helpCardDelayMs);
  };

  return (
    <span
      ref={wrapRef}
      className={cx("vm-tip-wrap", className)}
      onPointerEnter={enter}
      onPointerLeave={cancel}
      onPointerDown={cancel}
    >
      {children}
      {place
        ? createPortal(
            <div
              role="tooltip"
              className="vm-help-card reading-zoom"
              data-side={place.above ? "above" : "below"}
              style={{
                left: place.left,
                top: place.top,
                transform: place.above ? "translate(-50%, -100%)" : "translateX(-50%)",
              }}
            >
              <div className="vm-help-card-title">{card.title}</div>
              <div className="vm-help-card-body">{card.body}</div>
            </div>,
            document.body,
          )
        : null}
    </span>
  );
}
