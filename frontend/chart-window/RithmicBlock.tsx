// The Rithmic block: the gateway, the system, the user name and password of a
// Rithmic login, whether to remember it on this computer, and the saved login with
// a way to forget it. The block asks the core itself for the saved login and the
// gateway's systems; what Connect does is its host's. The password stays in this
// component's state until Connect hands it on, and is cleared then.

import { useEffect, useId, useRef, useState } from "react";
import type { InvokeFn } from "../core/core";
import { serverChoices } from "../feeds/rithmic-guidance";
import { BlockedNote, useBlockedPress } from "../shell/ui/blocked";
import { Modal } from "../shell/ui/Modal";
import type { RithmicLogin } from "./chartFeeds";
import {
  initialForm,
  listSystems,
  loginOf,
  loginProblem,
  noSavedLogin,
  readSavedLogin,
  systemChoices,
  type RithmicForm,
  type SavedLoginStatus,
} from "./rithmicBlock";
import "../shell/connections/connections.css";
import "./frame.css";

export interface RithmicBlockProps {
  /** The core's command call. */
  invoke: InvokeFn;
  /** Why the block is shown: the refusal of the last start, or none. */
  reason?: string | null;
  /** The last typed login was used, but saving it on this computer failed. */
  saveFailed?: boolean;
  /** A start is under way. */
  busy?: boolean;
  onConnect: (login: RithmicLogin) => void;
}

export function RithmicBlock({
  invoke,
  reason = null,
  saveFailed = false,
  busy = false,
  onConnect,
}: RithmicBlockProps) {
  const ids = useId();
  const [saved, setSaved] = useState<SavedLoginStatus>(noSavedLogin);
  // Whether the saved login has been read: until then the gateway is not known.
  const [savedRead, setSavedRead] = useState(false);
  const [form, setForm] = useState<RithmicForm>(() => initialForm(noSavedLogin));
  const [wire, setWire] = useState<{ url: string; names: readonly string[]; error: string | null } | null>(null);
  // Typed into already: the saved login read later leaves the form as it is.
  const touched = useRef(false);
  const set = (patch: Partial<RithmicForm>) => {
    touched.current = true;
    setForm((f) => ({ ...f, ...patch }));
  };

  // The saved login fills the form once, unless the trader has typed already.
  useEffect(() => {
    let live = true;
    void readSavedLogin(invoke).then((s) => {
      if (!live) return;
      setSaved(s);
      if (!touched.current) setForm(initialForm(s));
      setSavedRead(true);
    });
    return () => {
      live = false;
    };
  }, [invoke]);

  // The systems of the chosen gateway, asked of the gateway itself once the saved
  // login is read (a saved login names its own gateway: the first one listed is
  // not dialled for nothing).
  const url = form.url;
  useEffect(() => {
    if (!savedRead) return;
    let live = true;
    void listSystems(invoke, url).then((r) => {
      if (live) setWire({ url, ...r });
    });
    return () => {
      live = false;
    };
  }, [invoke, url, savedRead]);

  const names = systemChoices(form, saved, wire?.url === url ? wire.names : []);
  const listError = wire?.url === url ? wire.error : null;
  const blocked = useBlockedPress(loginProblem(form, saved));
  const connect = () => {
    if (busy || blocked.press()) return;
    const login = loginOf(form);
    setForm((f) => ({ ...f, password: "" }));
    onConnect(login);
  };
  const forget = () => {
    void invoke("rth_creds_clear")
      .catch(() => undefined)
      .then(() => readSavedLogin(invoke))
      .then(setSaved);
  };

  return (
    <div className="vm-rithmic-block" data-rithmic-block="">
      {reason !== null && reason !== "" ? (
        <p className="vm-rithmic-reason" role="alert">
          {reason}
        </p>
      ) : null}
      {saved.saved ? (
        <div className="vm-rithmic-row">
          <span>
            Saved login: <strong>{saved.user}</strong>
            {saved.systemName !== "" ? ` on ${saved.systemName}` : ""}
          </span>
          <button type="button" className="vm-action-secondary" onClick={forget}>
            Forget login
          </button>
        </div>
      ) : (
        <p className="vm-rithmic-note">No login saved on this computer.</p>
      )}
      <label className="vm-conn-field-label">
        Gateway
        <select className="vm-conn-input" value={form.url} onChange={(e) => set({ url: e.target.value })}>
          {serverChoices(saved.url, form.url).map((s) => (
            <option key={s.url} value={s.url}>
              {s.label}
            </option>
          ))}
        </select>
      </label>
      <label className="vm-conn-field-label">
        System
        <input
          className="vm-conn-input"
          list={`${ids}-systems`}
          value={form.systemName}
          placeholder="Pick or type your system"
          spellCheck={false}
          onChange={(e) => set({ systemName: e.target.value })}
        />
        <datalist id={`${ids}-systems`}>
          {names.map((n) => (
            <option key={n} value={n} />
          ))}
        </datalist>
      </label>
      {listError !== null ? <p className="vm-rithmic-note">The gateway did not list its systems: {listError}</p> : null}
      <label className="vm-conn-field-label">
        User name
        <input
          className="vm-conn-input"
          autoComplete="username"
          spellCheck={false}
          value={form.user}
          onChange={(e) => set({ user: e.target.value })}
        />
      </label>
      <label className="vm-conn-field-label">
        Password
        <input
          type="password"
          className="vm-conn-input"
          autoComplete="current-password"
          placeholder={saved.saved ? "Leave empty to use the saved login" : ""}
          value={form.password}
          onChange={(e) => set({ password: e.target.value })}
          onKeyDown={(e) => {
            if (e.key === "Enter") connect();
          }}
        />
      </label>
      <label className="vm-rithmic-remember">
        <input type="checkbox" checked={form.remember} onChange={(e) => set({ remember: e.target.checked })} />
        Remember this login on this computer
      </label>
      {saveFailed ? (
        <p className="vm-rithmic-reason">The login worked but could not be saved on this computer.</p>
      ) : null}
      <div className="vm-rithmic-row">
        <button type="button" className="vm-action-primary" aria-disabled={blocked.blocked || busy} onClick={connect}>
          {busy ? "Connecting..." : "Connect"}
        </button>
      </div>
      <BlockedNote text={blocked.shown} />
    </div>
  );
}

export interface RithmicLoginDialogProps extends RithmicBlockProps {
  open: boolean;
  onClose: () => void;
}

/** The block in a dialog of its own, for the chart's feed pill. */
export function RithmicLoginDialog({ open, onClose, ...block }: RithmicLoginDialogProps) {
  return (
    <Modal open={open} onClose={onClose} title="Rithmic login" width={420}>
      <RithmicBlock {...block} />
    </Modal>
  );
}
