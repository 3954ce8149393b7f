// The connection doctor: what is wrong with the IB connection and what to do, the
// check that probes the Gateway's ports and a report to copy for support; and, for
// a chart that reads Rithmic, the same for its Rithmic session with Rithmic's own
// front-month answer.

import { useEffect, useState } from "react";
import {
  classifyIbError,
  diagnoseIbProbe,
  ibConnectionReport,
  type DoctorProbe,
  type IbHealth,
} from "../feeds/ib-guidance";
import { diagnoseRithmic, rithmicReport, type RithmicGuide, type RithmicStatusView } from "../feeds/rithmic-guidance";
import { useCopied } from "../shell/connections/use-copied";
import { appVersion } from "../shell/ui/app-info";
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
  /** The chart's Rithmic session; the dialog then has a Rithmic tab. */
  rithmic?: RithmicDoctor;
}

export interface RithmicDoctor {
  /** The session as the chart last saw it; null before any status. */
  readonly view: RithmicStatusView | null;
  /** Open on the Rithmic tab first (the chart reads Rithmic). */
  readonly first: boolean;
  /** Rithmic's front-month answer against the chart's contract; null when none can run. */
  readonly checkFrontMonth: () => Promise<{ text: string; agrees: boolean | null } | null>;
}

type DoctorTab = "ib" | "rithmic";

function platformName(): string {
  try {
    const p = typeof navigator !== "undefined" ? navigator.platform : "";
    return p !== "" ? p : "unknown";
  } catch {
    return "unknown";
  }
}

export function ConnectionDoctorDialog(props: ConnectionDoctorDialogProps) {
  const { open, onClose, rithmic } = props;
  const [tab, setTab] = useState<DoctorTab | null>(null);
  // Each opening starts on the feed the chart reads.
  useEffect(() => {
    if (!open) setTab(null);
  }, [open]);
  if (!open) return null;
  const shown: DoctorTab = rithmic === undefined ? "ib" : (tab ?? (rithmic.first ? "rithmic" : "ib"));
  return (
    <Modal open onClose={onClose} title="Connection doctor" width={480}>
      {rithmic !== undefined ? (
        <div className="vm-doctor-tabs" role="tablist" aria-label="Feed">
          {(["ib", "rithmic"] as const).map((t) => (
            <button
              key={t}
              type="button"
              role="tab"
              aria-selected={shown === t}
              className={shown === t ? "vm-doctor-tab vm-doctor-tab-on" : "vm-doctor-tab"}
              onClick={() => setTab(t)}
            >
              {t === "ib" ? "IB Gateway" : "Rithmic"}
            </button>
          ))}
        </div>
      ) : null}
      {shown === "rithmic" && rithmic !== undefined ? <RithmicTab doctor={rithmic} /> : <IbTab {...props} />}
    </Modal>
  );
}

function RithmicTab({ doctor }: { doctor: RithmicDoctor }) {
  const [copied, copy] = useCopied();
  const [frontMonth, setFrontMonth] = useState<{ text: string; agrees: boolean | null } | null>(null);
  const { checkFrontMonth } = doctor;
  const loggedIn = doctor.view?.loggedIn === true;
  // Asked while this tab is shown and the session is logged in; closing forgets it.
  useEffect(() => {
    if (!loggedIn) return;
    let live = true;
    void checkFrontMonth().then((r) => {
      if (live) setFrontMonth(r);
    });
    return () => {
      live = false;
    };
  }, [loggedIn, checkFrontMonth]);
  const view = doctor.view;
  if (view === null) {
    return (
      <div className="vm-doctor" data-verdict="not-connected">
        <h3 className="vm-doctor-verdict">Not connected yet.</h3>
        <ol className="vm-doctor-steps">
          <li>Pick Rithmic in the feed menu and log in. If it fails, come back here for the reason.</li>
        </ol>
      </div>
    );
  }
  const verdict: RithmicGuide = diagnoseRithmic(view);
  const report = rithmicReport(view, verdict, appVersion, platformName(), frontMonth !== null ? [frontMonth.text] : []);
  return (
    <div className="vm-doctor" data-verdict={verdict.id}>
      <h3 className="vm-doctor-verdict">{verdict.title}</h3>
      <ol className="vm-doctor-steps">
        {verdict.steps.map((s, i) => (
          <li key={i}>{s}</li>
        ))}
      </ol>
      {frontMonth !== null ? (
        <p className={frontMonth.agrees === false ? "vm-doctor-front vm-doctor-front-off" : "vm-doctor-front"}>
          {frontMonth.text}
        </p>
      ) : null}
      <pre className="vm-doctor-report">{report}</pre>
      <div className="vm-doctor-buttons">
        <button type="button" className="vm-button" onClick={() => copy(report)}>
          {copied ? "Copied" : "Copy report"}
        </button>
      </div>
    </div>
  );
}

function IbTab(props: ConnectionDoctorDialogProps) {
  const { probe, onRunCheck } = props;
  const [running, setRunning] = useState(false);
  const [copied, copy] = useCopied();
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
  );
}
