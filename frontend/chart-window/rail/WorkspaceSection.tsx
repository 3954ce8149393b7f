// The Chart tab's "Workspace" section: the built-in preset and its undo, saving the
// current look under a name, the saved workspaces, and the workspace file import.

import { useRef, useState } from "react";
import { Icon } from "../../shell/icons/Icon";
import { Tooltip } from "../../shell/ui/Tooltip";
import { applyCaptainPreset, hasCaptainUndo, hasDefaultPrefs, restoreCaptainUndo } from "../prefs/prefPresets";
import type { SteadyRailContext } from "./railTabs";
import { Note } from "./RailControls";
import { railFolds } from "./railRules";
import { RailSection } from "./RailSection";

export function WorkspaceSection({ prefs, setPrefs, prefsKey, workspaces: ws, toast }: SteadyRailContext) {
  // Whether an undo copy exists is checked once, when the window starts: the preset
  // and its undo both reload the page.
  const [undoKept] = useState(() => hasCaptainUndo());
  const file = useRef<HTMLInputElement>(null);
  return (
    <RailSection title="Workspace" fold={railFolds.workspace} prefs={prefs} setPrefs={setPrefs}>
      {hasDefaultPrefs() ? (
        <>
          <button
            type="button"
            className="vm-button vm-button-primary"
            onClick={() => applyCaptainPreset(prefsKey, { toast: (m, tone) => toast(m, tone) })}
          >
            <Icon name="wheel" size={14} />
            Ridedor&apos;a Vurudaroz
          </button>
          <Note>
            Replaces every chart&apos;s setup with the Dadezoz&apos;s exact setup: profile sets, colors, and auto
            references. Your data, alerts, and saved levels stay yours. A Restore Previous Settings button then appears
            here to bring your own setup back.
          </Note>
        </>
      ) : null}
      {undoKept ? (
        <button type="button" className="vm-button" onClick={() => restoreCaptainUndo()}>
          Restore Previous Settings
        </button>
      ) : null}
      <div className="vm-rail-row">
        <input
          className="vm-rail-input vm-rail-grow"
          aria-label="Workspace name"
          placeholder="Name…"
          value={ws.wsName}
          onChange={(e) => ws.setWsName(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter") ws.saveWorkspace();
          }}
        />
        <button type="button" className="vm-button" onClick={ws.saveWorkspace}>
          Save
        </button>
      </div>
      <Note>
        Changes are not saved automatically. Click Save to store the current layout (reuse the same name to update a
        saved one).
      </Note>
      {ws.workspaces.length === 0 ? (
        <Note>Save the current layout to reuse it later.</Note>
      ) : (
        <ul className="vm-rail-list" aria-label="Saved workspaces">
          {ws.workspaces.map((w) => (
            <li key={w.name} className="vm-rail-row">
              <button type="button" className="vm-rail-link vm-rail-grow" onClick={() => ws.loadWorkspace(w.name)}>
                {w.name}
              </button>
              <Tooltip text="Export to file">
                <button
                  type="button"
                  className="vm-rail-x"
                  aria-label={`Export ${w.name} to file`}
                  onClick={() => ws.exportWorkspace(w.name)}
                >
                  <Icon name="upload" size={12} />
                </button>
              </Tooltip>
              <Tooltip text="Delete">
                <button
                  type="button"
                  className="vm-rail-x"
                  aria-label={`Delete ${w.name}`}
                  onClick={() => ws.deleteWorkspace(w.name)}
                >
                  ×
                </button>
              </Tooltip>
            </li>
          ))}
        </ul>
      )}
      <button type="button" className="vm-button" onClick={() => file.current?.click()}>
        Import workspace…
      </button>
      <input
        ref={file}
        type="file"
        accept=".json,application/json"
        hidden
        aria-hidden="true"
        tabIndex={-1}
        onChange={(e) => {
          const f = e.target.files?.[0];
          e.target.value = "";
          if (f) void ws.importWorkspaceFile(f);
        }}
      />
      <Note>
        Workspace files carry the layout, profile sets, styles, and drawings. Share them or move them between machines.
      </Note>
    </RailSection>
  );
}
