// A rail section that keeps its fold in the chart's `openSections`.

import type { ReactNode } from "react";
import { CollapsibleSection } from "../canvas/SmallControls";
import type { ChartViewPrefs } from "../prefs/viewPrefs";
import { isSectionOpen, withSectionOpen, type RailFold } from "./railRules";

export function RailSection({
  title,
  fold,
  prefs,
  setPrefs,
  children,
}: {
  title: string;
  fold: RailFold;
  prefs: ChartViewPrefs;
  setPrefs: (patch: Partial<ChartViewPrefs>) => void;
  children?: ReactNode;
}) {
  return (
    <CollapsibleSection
      title={title}
      open={isSectionOpen(prefs.openSections, fold)}
      onToggle={(open) => setPrefs({ openSections: withSectionOpen(prefs.openSections, fold, open) })}
    >
      {children}
    </CollapsibleSection>
  );
}
