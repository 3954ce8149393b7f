// Where the browser tests find their browser, their server and their files.
import path from "node:path";

export const root = path.resolve(__dirname, "../..");
export const chromiumPath = process.env.VM_CHROMIUM ?? "/usr/bin/chromium";
export const e2ePort = Number(process.env.VM_E2E_PORT ?? 41731);
/** Built fixture pages and the fake core's init script (written by serve.mjs). */
export const e2eOut = path.join(root, ".cache/e2e/site");
/** Screenshots the tests save on purpose, for people to look at. */
export const screenshotDir = path.join(root, "build/screenshots/browser");
