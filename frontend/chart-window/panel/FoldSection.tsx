import { memo, useState, type ReactNode } from "react";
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

// The header's icon stays put while the section's contents change.
const Chevron = memo(function Chevron({ folded }: { folded: boolean }) {
  return <Icon name={folded ? "chevron-right" : "chevron-down"} size={12} />;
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
  const flip = () => {
    const next = !folded;
    setFolded(next);
    const s = storage();
    if (s) storeFold(s, id, next);
  };
  return (
    <section className="nest-fold" data-fold={id}>
      <button type="button" className="nest-fold-head" aria-expanded={!folded} onClick={flip}>
        <span className="nest-fold-title">{title}</span>
        <span className="nest-fold-aside">
          {aside}
          <Chevron folded={folded} />
        </span>
      </button>
      {!folded && <div className="nest-fold-body">{children}</div>}
    </section>
  );
}

export const SectionLabel = memo(function SectionLabel({ children }: { children: ReactNode }) {
  return <div className="nest-section-label">{children}</div>;
});
