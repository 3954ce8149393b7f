import { StrictMode } from "react";
import { AgreementGate } from "../shell/agreement/AgreementGate";
import { ConnectGate } from "../shell/connect/ConnectGate";
import { CrashBoundary } from "../shell/crash/CrashBoundary";
import { crashServices } from "./crashServices";
import { TabsShell } from "./TabsShell";
import { ToastProvider } from "../shell/ui/toast";

/**
 * Every window's layers, outermost first. A gate creates what lies below it only
 * once it lets it through, so no chart loads data behind the agreement or the
 * connect screen.
 */
export function Root() {
  return (
    <StrictMode>
      <CrashBoundary services={crashServices}>
        <AgreementGate>
          <ToastProvider>
            <ConnectGate>
              <TabsShell />
            </ConnectGate>
          </ToastProvider>
        </AgreementGate>
      </CrashBoundary>
    </StrictMode>
  );
}
