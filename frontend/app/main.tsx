import { createRoot } from "react-dom/client";
import { installErrorCapture } from "../shell/crash/capture";
import { Root } from "./root";
import { installSelectAllGuard } from "../shell/select-all";
import "../shell/theme.css";

// Page start, once per load, in this order: errors are recorded from the first
// moment, then the select-all guard, then the layers.
installErrorCapture(window);
installSelectAllGuard(window);

// The program's desktop self-check asks for these hooks; a normal start never loads them.
if ((window as unknown as { __VM_SELF_CHECK__?: boolean }).__VM_SELF_CHECK__) {
  void import("./self-check").then(({ installSelfCheck }) => installSelfCheck(window));
}

createRoot(document.getElementById("root")!).render(<Root />);
