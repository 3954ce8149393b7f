import { BlockedNote, useBlockedPress } from "../ui/blocked";

export interface DatabentoKeyEntryProps {
  keyText: string;
  setKeyText: (text: string) => void;
  onConnect: (key: string) => void;
  onCancel?: () => void;
}

/** The password field for a Databento API key with its Connect (and Cancel) button. */
export function DatabentoKeyEntry({ keyText, setKeyText, onConnect, onCancel }: DatabentoKeyEntryProps) {
  const key = keyText.trim();
  const blocked = useBlockedPress(key === "" ? "Paste your Databento key first." : null);
  const connect = () => {
    if (blocked.press()) return;
    onConnect(key);
  };
  return (
    <div className="vm-conn-key">
      <div className="vm-conn-key-row">
        <input
          type="password"
          className="vm-conn-input"
          aria-label="Your Databento API key"
          autoComplete="off"
          spellCheck={false}
          placeholder="Paste your key"
          value={keyText}
          onChange={(e) => setKeyText(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter" && key !== "") onConnect(key);
          }}
        />
        <button type="button" className="vm-action-primary" aria-disabled={blocked.blocked} onClick={connect}>
          Connect
        </button>
        {onCancel ? (
          <button type="button" className="vm-action-secondary" onClick={onCancel}>
            Cancel
          </button>
        ) : null}
      </div>
      <BlockedNote text={blocked.shown} />
    </div>
  );
}
