import { useState } from "react";

export interface EndpointFieldProps {
  endpoint: string;
  onSave: (text: string) => void;
}

/** The IB Gateway address: a link until opened, then a field with "Use". */
export function EndpointField({ endpoint, onSave }: EndpointFieldProps) {
  const [open, setOpen] = useState(endpoint !== "");
  const [text, setText] = useState(endpoint);
  if (!open) {
    return (
      <button type="button" className="vm-conn-link" onClick={() => setOpen(true)}>
        Gateway on another computer or port?
      </button>
    );
  }
  return (
    <div className="vm-conn-endpoint">
      <label className="vm-conn-field-label">
        Gateway address
        <input
          type="text"
          className="vm-conn-input"
          placeholder="Auto detect (or host:port, or a port)"
          spellCheck={false}
          value={text}
          onChange={(e) => setText(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter") onSave(text);
          }}
        />
      </label>
      <button type="button" className="vm-action-secondary" onClick={() => onSave(text)}>
        Use
      </button>
    </div>
  );
}
