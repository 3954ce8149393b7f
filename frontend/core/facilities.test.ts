// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installFakeCore, type FakeCore } from "./testing/fakeCore";
import {
  checkForUpdate,
  coreAppVersion,
  createWebviewWindow,
  downloadAndInstallUpdate,
  exitProcess,
  getAllWebviews,
  openWindowLabels,
  restartProcess,
} from "./facilities";

let fake: FakeCore;
beforeEach(() => {
  fake = installFakeCore(window, { label: "main", windows: ["chart-2"] });
});
afterEach(() => fake.uninstall());

describe("facility wrappers", () => {
  it("create and list windows through the webview facility", async () => {
    await createWebviewWindow({
      label: "chart-3",
      url: "index.html?view=grid",
      title: "Vellamont",
      width: 1280,
      height: 820,
      resizable: true,
    });
    expect(fake.callsOf("plugin:webview|create_webview_window")[0].args).toEqual({
      options: {
        label: "chart-3",
        url: "index.html?view=grid",
        title: "Vellamont",
        width: 1280,
        height: 820,
        resizable: true,
      },
    });
    expect(await openWindowLabels()).toEqual(["chart-2", "main", "chart-3"]);
    await expect(createWebviewWindow({ label: "chart-3", url: "index.html" })).rejects.toThrow("already exists");
    await expect(createWebviewWindow({ label: " ", url: "index.html" })).rejects.toThrow("needs a label");
  });

  it("reads window lists of plain labels and skips malformed entries", async () => {
    fake.answer("plugin:webview|get_all_webviews", [
      "main",
      { label: "v", windowLabel: "chart-4" },
      { label: 3 },
      null,
      "",
    ]);
    expect(await getAllWebviews()).toEqual([
      { label: "main", windowLabel: "main" },
      { label: "v", windowLabel: "chart-4" },
    ]);
    fake.answer("plugin:webview|get_all_webviews", { not: "a list" });
    expect(await getAllWebviews()).toEqual([]);
  });

  it("exit, restart and version", async () => {
    await exitProcess(0);
    await restartProcess();
    expect(await coreAppVersion()).toBe("0.2.9");
    expect(fake.calls.map((c) => [c.cmd, c.args])).toEqual([
      ["plugin:process|exit", { code: 0 }],
      ["plugin:process|restart", {}],
      ["plugin:app|version", {}],
    ]);
    fake.answer("plugin:app|version", "");
    await expect(coreAppVersion()).rejects.toThrow("did not report its version");
  });

  it("reads update offers and hands the offer back to install it", async () => {
    fake.answer("plugin:updater|check", null);
    expect(await checkForUpdate()).toBeNull();
    fake.answer("plugin:updater|check", {
      available: true,
      version: "0.3.0",
      date: "2026-01-02",
      body: "Notes",
      rid: 4,
    });
    const offer = await checkForUpdate();
    expect(offer).toEqual({ version: "0.3.0", date: "2026-01-02", body: "Notes", rid: 4 });
    fake.answer("plugin:updater|download_and_install", null);
    await downloadAndInstallUpdate(offer!);
    expect(fake.callsOf("plugin:updater|download_and_install")[0].args).toEqual({ version: "0.3.0", rid: 4 });
    fake.fail("plugin:updater|check", "Command plugin:updater|check not allowed by ACL");
    await expect(checkForUpdate()).rejects.toThrow("not allowed by ACL");
  });
});
