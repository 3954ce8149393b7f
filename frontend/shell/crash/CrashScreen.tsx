import { useState, type CSSProperties } from "react";
import { productSettings } from "../../core/productSettings";
import type { ErrorRecord } from "./crash-report";
import { crashStreakThreshold, type CrashStreak } from "./services";

export type SendState = "idle" | "sending" | "sent" | "failed";

export interface CrashScreenProps {
  error: ErrorRecord;
  diagnostics: string;
  send: SendState;
  /** The latest send was automatic. */
  auto: boolean;
  streak: CrashStreak | null;
  restorePoint: number | null;
  onSend: () => void;
  onReload: () => void;
  /** Restores the backup at `at`; answers the number of keys written. */
  onRestore: (at: number) => Promise<number>;
  onReset: () => Promise<void>;
}

// Fixed colours, not the theme's: the screen must render when the theme is what broke.
const text = "#d6deea";
const muted = "#8a97ab";
const danger = "#DE4B53";

const s = {
  area: {
    minHeight: "100%",
    display: "flex",
    alignItems: "center",
    justifyContent: "center",
    background: "#0a0e17",
    color: text,
    fontFamily: "Inter, system-ui, sans-serif",
  },
  column: { maxWidth: 460, padding: 24, textAlign: "center" },
  title: { fontSize: 15, fontWeight: 600, margin: "0 0 8px" },
  line: { fontSize: 12, color: muted, margin: "0 0 8px" },
  small: { fontSize: 11, color: muted, margin: "0 0 8px" },
  error: { fontSize: 11, color: muted, margin: "0 0 16px", overflowWrap: "anywhere", wordBreak: "break-word" },
  row: { display: "flex", gap: 8, justifyContent: "center", flexWrap: "wrap", margin: "0 0 16px" },
  button: {
    borderRadius: 6,
    padding: "8px 16px",
    fontSize: 12,
    cursor: "pointer",
    background: "transparent",
    color: text,
    border: "1px solid #1d2737",
    fontFamily: "inherit",
  },
} satisfies Record<string, CSSProperties>;

const primary: CSSProperties = {
  ...s.button,
  background: "#e8b04b",
  color: "#0a0e17",
  fontWeight: 600,
  border: "1px solid #e8b04b",
};

const sendLabels: Record<SendState, string> = {
  idle: "Send to Tolvane Traders",
  sending: "Sending...",
  sent: "Sent",
  failed: "Retry send",
};

/** The screen shown in place of a window's content after a render error. */
export function CrashScreen(props: CrashScreenProps) {
  const { error, send, streak, restorePoint } = props;
  const [copied, setCopied] = useState(false);
  const [confirming, setConfirming] = useState(false);
  const [restoreGone, setRestoreGone] = useState(false);

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(props.diagnostics);
      setCopied(true);
    } catch {
      // no clipboard: the user can still send, or the diagnostics stay in storage
    }
  };
  const restore = async (at: number) => {
    const written = await props.onRestore(at);
    if (written > 0) props.onReload();
    else setRestoreGone(true);
  };
  const reset = async () => {
    await props.onReset();
    props.onReload();
  };

  const repeating = !!streak && streak.n >= crashStreakThreshold;
  const busy = send === "sending" || send === "sent";
  return (
    <div style={s.area} role="alert">
      <div style={s.column}>
        <p style={s.title}>Something broke on this screen.</p>
        <p style={s.line}>Your settings, workspaces, and drawings are safe. Reload to pick up where you left off.</p>
        <p style={s.error}>
          {error.name}: {error.message}
        </p>
        <div style={s.row}>
          <button type="button" style={primary} onClick={props.onReload}>
            Reload
          </button>
          <button type="button" style={s.button} onClick={() => void copy()}>
            {copied ? "Copied" : "Copy diagnostics"}
          </button>
          <button
            type="button"
            style={{ ...s.button, opacity: send === "sent" ? 0.7 : 1, cursor: busy ? "default" : "pointer" }}
            disabled={busy}
            onClick={props.onSend}
          >
            {sendLabels[send]}
          </button>
        </div>
        {repeating ? (
          <>
            <p style={s.line}>This keeps happening. Your settings may be the cause.</p>
            <div style={s.row}>
              {restorePoint !== null && !restoreGone ? (
                <button type="button" style={s.button} onClick={() => void restore(restorePoint)}>
                  Restore last backup
                </button>
              ) : null}
              {confirming ? (
                <>
                  <button
                    type="button"
                    style={{ ...s.button, color: danger, borderColor: danger }}
                    onClick={() => void reset()}
                  >
                    Confirm reset
                  </button>
                  <button type="button" style={{ ...s.button, color: muted }} onClick={() => setConfirming(false)}>
                    Cancel
                  </button>
                </>
              ) : (
                <button type="button" style={s.button} onClick={() => setConfirming(true)}>
                  Reset settings
                </button>
              )}
            </div>
            <p style={s.small}>Starts your charts fresh. Keeps your workspace.</p>
          </>
        ) : null}
        <p style={s.small}>
          Still stuck? Email {productSettings.supportAddress} and paste the diagnostics (Copy diagnostics above).
        </p>
        {send === "sent" && props.auto ? (
          <p style={s.small}>Crash report sent automatically. This is opt-in: Settings, Privacy.</p>
        ) : null}
        {send === "failed" ? <p style={s.small}>Send failed (offline?). Copy diagnostics still works.</p> : null}
      </div>
    </div>
  );
}
