import { memo, useCallback, useState, type ReactNode } from "react";
import { Icon } from "../../shell/icons";
import { isFolded, storeFold } from "./folds";
import "./panel.css";

function storage(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

// The header stays put while the section's contents change on a live batch.
const FoldHead = memo(function FoldHead({
  title,
  aside,
  folded,
  onFlip,
}: {
  title: string;
  aside?: ReactNode;
  folded: boolean;
  onFlip: () => void;
}) {
  return (
    <button type="button" className="nest-fold-head" aria-expanded={!folded} onClick={onFlip}>
      <span className="nest-fold-title">{title}</span>
      <span className="nest-fold-aside">
        {aside}
        <Icon name={folded ? "chevron-right" : "chevron-down"} size={12} />
      </span>
    </button>
  );
});

/** A section whose header folds it; the folded flag is read once, when the
 *  section is first shown, and written back on every flip. */
export function FoldSection({
  id,
  title,
  aside,
  children,
}: {
  id: string;
  title: string;
  aside?: ReactNode;
  children?: ReactNode;
}) {
  const [folded, setFolded] = useState(() => {
    const s = storage();
    return s ? isFolded(s, id) : false;
  });
  const flip = useCallback(() => {
    const next = !folded;
    setFolded(next);
    const s = storage();
    if (s) storeFold(s, id, next);
  }, [id, folded]);
  return (
    <section className="nest-fold" data-fold={id}>
      <FoldHead title={title} aside={aside} folded={folded} onFlip={flip} />
      {!folded && <div className="nest-fold-body">{children}</div>}
    </section>
  );
}

export const SectionLabel = memo(function SectionLabel({ children }: { children: ReactNode }) {
  return <div className="nest-section-label">{children}</div>;
});
