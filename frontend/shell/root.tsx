import { StrictMode } from "react";
import { AgreementGate } from "./agreement/AgreementGate";
import { ConnectGate } from "./connect/ConnectGate";
import { CrashBoundary } from "./crash/CrashBoundary";
import { crashServices } from "./crash/services";
import { TabsShell } from "./tabs/TabsShell";
import { ToastProvider } from "./ui/toast";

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
