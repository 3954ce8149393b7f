import { Component, type ErrorInfo, type ReactNode } from "react";
import {
  crashDiagnostics,
  crashReportsOn,
  normalizeError,
  sendCrashReport,
  storeLastCrash,
  type ErrorRecord,
} from "./crash-report";
import { reportEnv, type ReportEnv } from "../report-upload";
import { CrashScreen, type SendState } from "./CrashScreen";
import { crashStreakThreshold, storeCrashServices, type CrashServices, type CrashStreak } from "./services";

export interface CrashBoundaryProps {
  children?: ReactNode;
  /** The streak, backup and reset operations (defaults: the shell's own, and no reset). */
  services?: Partial<CrashServices>;
  env?: Partial<ReportEnv>;
  reload?: () => void;
}

interface State {
  error: ErrorRecord | null;
  diagnostics: string;
  send: SendState;
  /** Whether the latest send was automatic. */
  auto: boolean;
  streak: CrashStreak | null;
  restorePoint: number | null;
}

const reloadPage = () => window.location.reload();

// Without a reset handed in, the screen's reset fails as a failed reset does (the page reloads).
function noSettingsReset(): never {
  throw new Error("No settings reset was handed to the crash screen.");
}

/** Shows the crash screen in place of its children after a render error below it. */
export class CrashBoundary extends Component<CrashBoundaryProps, State> {
  state: State = { error: null, diagnostics: "", send: "idle", auto: false, streak: null, restorePoint: null };
  private streakCounted = false;
  private gone = false;

  static getDerivedStateFromError(thrown: unknown): Partial<State> {
    return { error: normalizeError(thrown) };
  }

  private services(): CrashServices {
    return { ...storeCrashServices, resetSettingsForCrash: noSettingsReset, ...this.props.services };
  }

  private env(): ReportEnv {
    return reportEnv(this.props.env);
  }

  componentDidCatch(thrown: unknown, _info: ErrorInfo): void {
    const error = normalizeError(thrown);
    const env = this.env();
    const diagnostics = crashDiagnostics(error, "render", env);
    storeLastCrash(diagnostics);
    this.setState({ diagnostics });
    if (crashReportsOn()) this.send(error, diagnostics, true);
    if (this.streakCounted) return;
    this.streakCounted = true;
    const services = this.services();
    let streak: CrashStreak | null = null;
    try {
      streak = services.bumpCrashStreak(env.now());
    } catch {
      streak = null;
    }
    this.setState({ streak });
    if (!streak || streak.n < crashStreakThreshold) return;
    const first = streak.first;
    void services
      .listBackups()
      .then((list) => {
        if (!this.gone) this.setState({ restorePoint: services.newestBackupBefore(list, first) });
      })
      .catch(() => undefined);
  }

  componentWillUnmount(): void {
    this.gone = true;
  }

  private send(error: ErrorRecord, diagnostics: string, auto: boolean): void {
    this.setState({ send: "sending", auto });
    void sendCrashReport(error, diagnostics, auto, this.env()).then((outcome) => {
      if (this.gone) return;
      this.setState({ send: outcome === "throttled" ? "idle" : outcome });
    });
  }

  render(): ReactNode {
    const { error } = this.state;
    if (!error) return this.props.children;
    const services = this.services();
    const reload = this.props.reload ?? reloadPage;
    return (
      <CrashScreen
        error={error}
        diagnostics={this.state.diagnostics}
        send={this.state.send}
        auto={this.state.auto}
        streak={this.state.streak}
        restorePoint={this.state.restorePoint}
        onSend={() => this.send(error, this.state.diagnostics, false)}
        onReload={reload}
        onRestore={async (at) => {
          try {
            return await services.restoreBackup(at);
          } catch {
            return 0;
          }
        }}
        onReset={async () => {
          try {
            await services.resetSettingsForCrash();
          } catch {
            // a reset that fails still reloads: the page starts again either way
          }
        }}
      />
    );
  }
}
