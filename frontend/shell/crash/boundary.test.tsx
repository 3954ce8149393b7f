// @vitest-environment jsdom
import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { wrapStoreValue } from "../../store/stores";
import { CrashBoundary } from "./CrashBoundary";
import type { ReportEnv } from "../report-upload";
import type { BackupInfo, CrashServices } from "./services";

const at = (h: number, m = 0) => Date.UTC(2026, 0, 5, h, m);

function Thrower(): never {
  throw new TypeError("the theme has no colours");
}

function streakServices(n: number, first: number, backups: BackupInfo[], over: Partial<CrashServices> = {}) {
  return {
    bumpCrashStreak: vi.fn(() => ({ n, first })),
    listBackups: vi.fn(async () => backups),
    newestBackupBefore: (list: readonly BackupInfo[], t: number) =>
      list.reduce<number | null>((best, b) => (b.at < t && (best === null || b.at > best) ? b.at : best), null),
    restoreBackup: vi.fn(async () => 3),
    resetSettingsForCrash: vi.fn(),
    ...over,
  } satisfies CrashServices;
}

function mount(props: { services?: Partial<CrashServices>; env?: Partial<ReportEnv>; reload?: () => void }) {
  return render(
    <CrashBoundary services={props.services} reload={props.reload} env={{ now: () => at(11), ...props.env }}>
      <Thrower />
    </CrashBoundary>,
  );
}

const flush = () => act(async () => undefined);

beforeEach(() => {
  localStorage.clear();
  vi.spyOn(console, "error").mockImplementation(() => undefined);
});

describe("CrashBoundary", () => {
  it("shows the screen with the error and keeps its diagnostics; no streak block on a first crash", async () => {
    mount({});
    await flush();
    expect(screen.getByText("Something broke on this screen.")).toBeTruthy();
    expect(screen.getByText("TypeError: the theme has no colours")).toBeTruthy();
    expect(localStorage.getItem("tp:lastCrash")).toContain("kind: render crash (crash screen shown)");
    expect(screen.queryByText("This keeps happening. Your settings may be the cause.")).toBeNull();
    expect(screen.getByRole("button", { name: "Send to Tolvane Traders" })).toBeTruthy();
  });

  it("offers the newest backup taken before the streak began", async () => {
    const services = streakServices(2, at(9, 30), [
      { at: at(10), keys: 4 },
      { at: at(9), keys: 4 },
    ]);
    const reload = vi.fn();
    mount({ services, reload });
    await flush();
    expect(services.bumpCrashStreak).toHaveBeenCalledTimes(1);
    expect(services.bumpCrashStreak).toHaveBeenCalledWith(at(11));
    expect(screen.getByText("This keeps happening. Your settings may be the cause.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Restore last backup" }));
    await flush();
    expect(services.restoreBackup).toHaveBeenCalledWith(at(9));
    expect(reload).toHaveBeenCalledTimes(1);
  });

  it("offers no restore without an older backup, and hides it after a restore that wrote nothing", async () => {
    mount({ services: streakServices(3, at(9, 30), [{ at: at(10), keys: 1 }]) });
    await flush();
    expect(screen.queryByRole("button", { name: "Restore last backup" })).toBeNull();
    expect(screen.getByRole("button", { name: "Reset settings" })).toBeTruthy();

    document.body.innerHTML = "";
    const reload = vi.fn();
    mount({
      services: streakServices(2, at(9, 30), [{ at: at(9), keys: 1 }], { restoreBackup: async () => 0 }),
      reload,
    });
    await flush();
    fireEvent.click(screen.getByRole("button", { name: "Restore last backup" }));
    await flush();
    expect(screen.queryByRole("button", { name: "Restore last backup" })).toBeNull();
    expect(reload).not.toHaveBeenCalled();
  });

  it("asks before a reset, and reloads after it even when the reset fails", async () => {
    const reset = vi.fn(() => {
      throw new Error("storage refused");
    });
    const reload = vi.fn();
    mount({ services: streakServices(2, at(9), [], { resetSettingsForCrash: reset }), reload });
    await flush();
    fireEvent.click(screen.getByRole("button", { name: "Reset settings" }));
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(reset).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: "Reset settings" }));
    fireEvent.click(screen.getByRole("button", { name: "Confirm reset" }));
    await flush();
    expect(reset).toHaveBeenCalledTimes(1);
    expect(reload).toHaveBeenCalledTimes(1);
  });

  it("sends automatically when switched on and says so", async () => {
    localStorage.setItem("tp:crashReports", wrapStoreValue(true));
    const fetch = vi.fn(async () => ({ status: 200 }));
    mount({ env: { fetch, endpoint: "https://feedback.example.test/" } });
    await flush();
    expect(fetch).toHaveBeenCalledTimes(1);
    expect(screen.getByRole("button", { name: "Sent" })).toHaveProperty("disabled", true);
    expect(screen.getByText("Crash report sent automatically. This is opt-in: Settings, Privacy.")).toBeTruthy();
  });

  it("goes back to idle when the automatic send is throttled", async () => {
    localStorage.setItem("tp:crashReports", wrapStoreValue(true));
    localStorage.setItem("tp:crashSent", wrapStoreValue({ at: at(11) - 1000, key: "other" }));
    const fetch = vi.fn(async () => ({ status: 200 }));
    mount({ env: { fetch, endpoint: "https://feedback.example.test/" } });
    await flush();
    expect(fetch).not.toHaveBeenCalled();
    expect(screen.getByRole("button", { name: "Send to Tolvane Traders" })).toHaveProperty("disabled", false);
  });

  it("shows a failed manual send and lets it be retried", async () => {
    const fetch = vi.fn(async () => ({ status: 502 }));
    mount({ env: { fetch, endpoint: "https://feedback.example.test/" } });
    await flush();
    fireEvent.click(screen.getByRole("button", { name: "Send to Tolvane Traders" }));
    await flush();
    expect(screen.getByText("Send failed (offline?). Copy diagnostics still works.")).toBeTruthy();
    fetch.mockResolvedValueOnce({ status: 200 });
    fireEvent.click(screen.getByRole("button", { name: "Retry send" }));
    await flush();
    expect(screen.getByRole("button", { name: "Sent" })).toBeTruthy();
    expect(screen.queryByText(/sent automatically/)).toBeNull();
  });
});
