import { memo, type ReactNode } from "react";
import { glossaryById, splitTerms } from "../../analytics";
import { Tooltip } from "../../shell/ui";
import "./panel.css";

// Memoised: a read line whose text moved keeps its unchanged terms (and their tooltips) as they are.
export const TermLink = memo(function TermLink({
  id,
  label,
  onOpen,
}: {
  id: string;
  label: string;
  onOpen: (id: string) => void;
}) {
  return (
    <Tooltip text={glossaryById.get(id)?.short ?? label}>
      <span className="nest-term" data-term-link={id} onClick={() => onOpen(id)}>
        {label}
      </span>
    </Tooltip>
  );
});

/** The text with every glossary term as a link. Pieces are React text nodes
 *  and elements, never markup, so a read's text cannot inject HTML. */
export function linkTerms(text: string, onOpen: (id: string) => void): ReactNode[] {
  return splitTerms(text).map((piece, i) =>
    piece.id ? <TermLink key={i} id={piece.id} label={piece.text} onOpen={onOpen} /> : piece.text,
  );
}
