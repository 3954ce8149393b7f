// Browser tests: the built front end and the fixture pages served on 127.0.0.1,
// driven in Debian's Chromium (never a downloaded browser). Run from frontend/:
// `npm run e2e` (add `-- --grep TEXT` for some tests).
import { defineConfig } from "@playwright/test";
import { chromiumPath, e2ePort } from "./support/env";

const ci = !!process.env.CI;

export default defineConfig({
  testDir: "tests",
  testMatch: "*.spec.ts",
  fullyParallel: true,
  workers: process.env.VM_E2E_WORKERS ? Number(process.env.VM_E2E_WORKERS) : ci ? 2 : "50%",
  // Guards against hangs, not speed goals: a loaded two-core machine is slow to start pages.
  timeout: 60_000,
  expect: { timeout: 10_000 },
  forbidOnly: ci,
  retries: 0,
  reporter: ci ? [["list"]] : [["list"], ["html", { open: "never", outputFolder: "../.cache/e2e/report" }]],
  outputDir: "../.cache/e2e/results",
  use: {
    baseURL: `http://127.0.0.1:${e2ePort}`,
    actionTimeout: 10_000,
    screenshot: "only-on-failure",
    trace: "retain-on-failure",
    launchOptions: {
      executablePath: chromiumPath,
      args: [
        "--no-sandbox",
        "--disable-gpu",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--no-first-run",
      ],
    },
  },
  webServer: {
    command: "node support/serve.mjs",
    url: `http://127.0.0.1:${e2ePort}/__e2e/ready`,
    reuseExistingServer: !ci,
    timeout: 180_000,
    stdout: "pipe",
    stderr: "pipe",
  },
});
