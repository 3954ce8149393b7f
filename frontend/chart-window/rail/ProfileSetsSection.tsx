// The Chart tab's "Profile sets" section (multi view): one card per set and the
// add-set menu; every edit goes through the set list's operations.

import { useState } from "react";
import {
  addProfileSet,
  duplicateSet,
  moveProfileSet,
  removeProfileSet,
  setProfileSetSpan,
  updateProfileSet,
  updateProfileSetStyle,
  type ProfileSet,
} from "../../chart/profileSets";
import { AddProfileSetMenu } from "../canvas/AddProfileSetMenu";
import { ProfileSetCard } from "./ProfileSetCard";
import type { SteadyRailContext } from "./railTabs";
import { Note } from "./RailControls";
import { railFolds } from "./railRules";
import { RailSection } from "./RailSection";
import { styleDefaultsOf, tickDataOf } from "./styleDefaults";

export function ProfileSetsSection({ prefs, setPrefs, view, zone, dataset }: SteadyRailContext) {
  // At most one set's display list and one set's style editor are open.
  const [displayOpen, setDisplayOpen] = useState<string | null>(null);
  const [styleOpen, setStyleOpen] = useState<string | null>(null);
  const sets = prefs.profileSets;
  const write = (next: readonly ProfileSet[]) => {
    if (next !== sets) setPrefs({ profileSets: next });
  };
  const defaults = styleDefaultsOf(view);
  const tick = tickDataOf(dataset);
  return (
    <RailSection title="Profile sets" fold={railFolds.profileSets} prefs={prefs} setPrefs={setPrefs}>
      <Note>
        Each set builds a profile per day from its window and draws with its own look. Display scopes which days it
        shows; Style sets how it is drawn.
      </Note>
      {sets.map((s, i) => (
        <ProfileSetCard
          key={s.id}
          set={s}
          index={i}
          count={sets.length}
          zone={zone}
          mode={prefs.chartMode}
          metric={prefs.metric}
          tick={tick}
          defaults={defaults}
          displayOpen={displayOpen === s.id}
          styleOpen={styleOpen === s.id}
          onDisplayOpen={(open) => setDisplayOpen(open ? s.id : null)}
          onStyleOpen={(open) => setStyleOpen(open ? s.id : null)}
          onPatch={(patch) => write(updateProfileSet(sets, s.id, patch))}
          onStyle={(patch) => write(updateProfileSetStyle(sets, s.id, patch))}
          onSpan={(span) => write(setProfileSetSpan(sets, s.id, span))}
          onMove={(delta) => write(moveProfileSet(sets, s.id, delta))}
          onDuplicate={() => write(duplicateSet(sets, s.id, Date.now(), Math.random))}
          onRemove={() => write(removeProfileSet(sets, s.id))}
        />
      ))}
      <AddProfileSetMenu
        count={sets.length}
        onAdd={(preset, color, span) => write(addProfileSet(sets, preset, color, span, Date.now()))}
      />
    </RailSection>
  );
}
