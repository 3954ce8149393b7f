// The connection doctor: what is wrong with the IB connection and what to do, the
// check that probes the Gateway's ports and a report to copy for support.

import { useState } from "react";
import {
  classifyIbError,
  diagnoseIbProbe,
  ibConnectionReport,
  type DoctorProbe,
  type IbHealth,
} from "../feeds/ib-guidance";
import { useCopied } from "../shell/connections/use-copied";
import { Modal } from "../shell/ui/Modal";
import "./frame.css";

export interface ConnectionDoctorDialogProps {
  open: boolean;
  onClose: () => void;
  health: IbHealth;
  lastError: string | null;
  delayed: boolean;
  nowMs: number;
  /** The kept probe of the last check, or null. */
  probe: DoctorProbe | null;
  /** Runs the check; present only inside the desktop shell. */
  onRunCheck?: () => Promise<void>;
}

export function ConnectionDoctorDialog(props: ConnectionDoctorDialogProps) {
  const { open, onClose, probe, onRunCheck } = props;
  const [running, setRunning] = useState(false);
  const [copied, copy] = useCopied();
  if (!open) return null;
  const verdict =
    probe !== null
      ? diagnoseIbProbe(probe)
      : classifyIbError({
          health: props.health,
          lastError: props.lastError,
          nowMs: props.nowMs,
          delayed: props.delayed,
        });
  const report = probe !== null ? ibConnectionReport(probe, verdict) : null;
  const run = () => {
    if (!onRunCheck || running) return;
    setRunning(true);
    void onRunCheck().finally(() => setRunning(false));
  };
  return (
    <Modal open onClose={onClose} title="Connection doctor" width={480}>
      <div className="vm-doctor" data-verdict={verdict.id}>
        <h3 className="vm-doctor-verdict">{verdict.title}</h3>
        <ol className="vm-doctor-steps">
          {verdict.steps.map((s, i) => (
            <li key={i}>{s}</li>
          ))}
        </ol>
        {verdict.ibSupportLine !== undefined ? <div className="vm-doctor-support">{verdict.ibSupportLine}</div> : null}
        {report !== null ? (
          <pre className="vm-doctor-report">{report}</pre>
        ) : verdict.raw !== undefined ? (
          <pre className="vm-doctor-report">{verdict.raw}</pre>
        ) : null}
        {onRunCheck ? (
          <>
            <div className="vm-doctor-buttons">
              <button type="button" className="vm-button vm-button-primary" disabled={running} onClick={run}>
                {running ? "Checking..." : "Run check"}
              </button>
              {report !== null ? (
                <button type="button" className="vm-button" onClick={() => copy(report)}>
                  {copied ? "Copied" : "Copy report"}
                </button>
              ) : null}
            </div>
            <p className="vm-doctor-note">
              The report is what support needs; one paste answers the first four questions.
            </p>
          </>
        ) : null}
      </div>
    </Modal>
  );
}
