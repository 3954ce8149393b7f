import { useEffect, useRef, useState } from "react";
import { searchGlossary } from "../../analytics";
import { Icon } from "../../shell/icons";
import { SectionLabel } from "./FoldSection";
import "./panel.css";

/** How long an opened term's card stays outlined. */
export const learnOutlineMs = 1600;

export function LearnTab({
  pendingTerm,
  onConsumePending,
}: {
  pendingTerm: string | null;
  onConsumePending: () => void;
}) {
  const [query, setQuery] = useState("");
  const listRef = useRef<HTMLDivElement>(null);
  const categories = searchGlossary(query);

  // The outline outlives the pending term (consuming it clears it at once),
  // so its timer is held apart and cancelled only when the tab goes away.
  const outline = useRef<{ card: HTMLElement; timer: number } | null>(null);
  const clearOutline = () => {
    if (!outline.current) return;
    window.clearTimeout(outline.current.timer);
    outline.current.card.classList.remove("nest-learn-outlined");
    outline.current = null;
  };
  useEffect(() => clearOutline, []);

  useEffect(() => {
    if (!pendingTerm) return;
    const card = [...(listRef.current?.querySelectorAll<HTMLElement>("[data-term]") ?? [])].find(
      (el) => el.dataset.term === pendingTerm,
    );
    onConsumePending();
    if (!card) return;
    clearOutline();
    card.scrollIntoView({ block: "center" });
    card.classList.add("nest-learn-outlined");
    outline.current = { card, timer: window.setTimeout(clearOutline, learnOutlineMs) };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- only a new term acts; a new identity of the consume action is no new term.
  }, [pendingTerm]);

  return (
    <div className="nest-learn" ref={listRef}>
      <label className="nest-learn-search">
        <Icon name="search" size={14} />
        <input type="search" placeholder="Search terms…" value={query} onChange={(e) => setQuery(e.target.value)} />
      </label>
      {categories.map((c) => (
        <div key={c.category} className="nest-learn-category">
          <SectionLabel>{c.category}</SectionLabel>
          {c.entries.map((e) => (
            <div key={e.id} className="nest-learn-card" data-term={e.id}>
              <b>{e.term}</b>
              <p>{e.long}</p>
            </div>
          ))}
        </div>
      ))}
      <p className="nest-learn-tip">Tip: hover or click the underlined terms in the Read tab to jump here.</p>
    </div>
  );
}
