import { useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { boxOf, placeTooltip, type AnchorBox, type Placement } from "./placement";
import "./kit.css";

/** Shows `text` in a bubble while the pointer is over the children. */
export function Tooltip({ text, children }: { text: string; children: ReactNode }) {
  const wrapRef = useRef<HTMLSpanElement>(null);
  const bubbleRef = useRef<HTMLDivElement>(null);
  const [anchor, setAnchor] = useState<AnchorBox | null>(null);
  const [place, setPlace] = useState<Placement | null>(null);

  useLayoutEffect(() => {
    // Rendered hidden first; measured here, then shown at its clamped place.
    if (!anchor || !bubbleRef.current) return;
    const width = bubbleRef.current.getBoundingClientRect().width;
    setPlace(placeTooltip(anchor, width, window.innerWidth));
  }, [anchor, text]);

  const show = () => {
    if (!wrapRef.current) return;
    setPlace(null);
    setAnchor(boxOf(wrapRef.current));
  };
  const hide = () => {
    setAnchor(null);
    setPlace(null);
  };

  return (
    <span ref={wrapRef} className="vm-tip-wrap" onPointerEnter={show} onPointerLeave={hide}>
      {children}
      {anchor && text
        ? createPortal(
            <div
              ref={bubbleRef}
              role="tooltip"
              className="vm-tooltip"
              data-side={place ? (place.above ? "above" : "below") : undefined}
              style={{
                left: place?.left ?? 0,
                top: place?.top ?? 0,
                visibility: place ? "visible" : "hidden",
                whiteSpace: text.length > 60 ? "normal" : "nowrap",
                transform: place?.above ? "translate(-50%, -100%)" : "translateX(-50%)",
              }}
            >
              {text}
            </div>,
            document.body,
          )
        : null}
    </span>
  );
}
