import { StrictMode, useEffect, useState } from "react";
import { createRoot } from "react-dom/client";
import { invoke, isDesktop, windowLabel } from "../feeds/core";
import "./theme.css";

function CoreProbe() {
  const [answer, setAnswer] = useState<string>("");
  useEffect(() => {
    if (!isDesktop()) {
      setAnswer("Running outside the program.");
      return;
    }
    invoke<string>("ping")
      .then((v) => setAnswer(v))
      .catch((e: Error) => setAnswer(`Core did not answer: ${e.message}`));
  }, []);
  return (
    <main className="vm-probe">
      <h1>Vellamont</h1>
      <p data-testid="window-label">Window: {windowLabel()}</p>
      <p data-testid="core-answer">{answer}</p>
    </main>
  );
}

// The program's desktop self-check asks for these hooks; a normal start never loads them.
if ((window as unknown as { __VM_SELF_CHECK__?: boolean }).__VM_SELF_CHECK__) {
  void import("../feeds/history-cache").then(({ cacheRoundTripProbe }) => {
    (window as unknown as { __vmChecks?: Record<string, unknown> }).__vmChecks = {
      cacheRoundTrip: cacheRoundTripProbe,
    };
  });
}

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <CoreProbe />
  </StrictMode>,
);
