import { useState, type ReactNode } from "react";
import { isDesktop } from "../../core/core";
import { appVersion } from "../ui/app-info";
import { BlockedNote, useBlockedPress } from "../ui/blocked";
import { acceptAgreement, agreementAccepted } from "./agreement-text";
import { AgreementText } from "./AgreementText";
import { quitApp } from "./quit";
import "./agreement.css";

type GateState = "accepted" | "reading" | "declined";

export interface AgreementGateProps {
  children?: ReactNode;
  now?: () => number;
}

/** Shows the agreement until this computer has accepted it; then only its children. */
export function AgreementGate({ children, now = Date.now }: AgreementGateProps) {
  // Read once: another window accepting meanwhile does not open this one.
  const [state, setState] = useState<GateState>(() => (agreementAccepted() ? "accepted" : "reading"));
  const [ticked, setTicked] = useState(false);
  const blocked = useBlockedPress(ticked ? null : "Tick the box above first.");
  if (state === "accepted") return <>{children}</>;

  const agree = () => {
    if (blocked.press()) return;
    acceptAgreement(now());
    setState("accepted");
  };

  return (
    <div className="vm-agreement-area">
      <div className="vm-agreement-card" role="dialog" aria-labelledby="vm-agreement-title">
        <header className="vm-agreement-header">
          <h2 id="vm-agreement-title" className="vm-agreement-title">
            Welcome aboard Vellamont
          </h2>
          <p className="vm-agreement-subtitle">End User License Agreement and Terms of Service</p>
        </header>
        <div className="vm-agreement-body">
          {state === "declined" ? (
            <>
              <p className="vm-agreement-declined">No problem. Vellamont needs your agreement to run.</p>
              <p className="vm-agreement-declined-hint">
                Close the app now, or go back if you would like to read the terms again.
              </p>
            </>
          ) : (
            <AgreementText />
          )}
        </div>
        <footer className="vm-agreement-footer">
          {state === "declined" ? (
            <div className="vm-agreement-buttons">
              <button type="button" className="vm-agreement-secondary" onClick={() => setState("reading")}>
                Back to the terms
              </button>
              {isDesktop() ? (
                <button type="button" className="vm-agreement-secondary" onClick={() => void quitApp()}>
                  Quit Vellamont
                </button>
              ) : null}
            </div>
          ) : (
            <>
              <label className="vm-agreement-tick">
                <input type="checkbox" checked={ticked} onChange={(e) => setTicked(e.target.checked)} />I have read and
                agree to these terms
              </label>
              <div className="vm-agreement-buttons">
                <button type="button" className="vm-agreement-primary" aria-disabled={blocked.blocked} onClick={agree}>
                  I agree
                </button>
                <button type="button" className="vm-agreement-secondary" onClick={() => setState("declined")}>
                  Decline
                </button>
                <span className="vm-agreement-version">v{appVersion}</span>
              </div>
              <BlockedNote text={blocked.shown} />
            </>
          )}
        </footer>
      </div>
    </div>
  );
}
