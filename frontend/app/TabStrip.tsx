import type { Tab } from "../shell/tabs/tabs-model";
import { TabItem } from "./TabItem";

export interface TabStripProps {
  tabs: Tab[];
  active: string;
  onSelect: (id: string) => void;
  onClose: (id: string) => void;
  onRename: (id: string, draft: string) => void;
  onAdd: () => void;
}

/** The window's tabs over the bottom of its content, with the "+" button. */
export function TabStrip({ tabs, active, onSelect, onClose, onRename, onAdd }: TabStripProps) {
  return (
    <div className="vm-tab-strip">
      <div role="tablist" aria-label="Chart tabs" className="vm-tab-list">
        {tabs.map((tab) => (
          <TabItem
            key={tab.id}
            tab={tab}
            active={tab.id === active}
            closable={tabs.length >= 2}
            onSelect={onSelect}
            onClose={onClose}
            onRename={onRename}
          />
        ))}
      </div>
      <button type="button" className="vm-tab-add" title="Add a chart tab" aria-label="Add a chart tab" onClick={onAdd}>
        +
      </button>
    </div>
  );
}
