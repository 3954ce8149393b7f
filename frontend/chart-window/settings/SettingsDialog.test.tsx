// @vitest-environment jsdom
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { patchedPrefs, readChartPrefs, type ChartViewPrefs } from "../prefs/viewPrefs";
import { SettingsDialog, type SettingsDialogProps } from "./SettingsDialog";
import { SettingsBackupPanel } from "./SettingsBackupPanel";

afterEach(() => {
  localStorage.clear();
  vi.useRealTimers();
});

const start = readChartPrefs(
  {},
  {
    isMain: true,
    startsEmpty: false,
    hadOwnRecord: true,
    marks: { volnumsRestore: true, railCollapse: true, continuousDefault: true },
  },
).prefs;

function Harness(
  props: Partial<SettingsDialogProps> & { initial?: ChartViewPrefs; onPrefs?: (p: ChartViewPrefs) => void },
) {
  const [prefs, setPrefsState] = useState(props.initial ?? start);
  const [open, setOpen] = useState(true);
  const [resetConfirm, setResetConfirm] = useState(false);
  const setPrefs = (patch: Partial<ChartViewPrefs>) =>
    setPrefsState((p) => {
      const next = patchedPrefs(p, patch);
      props.onPrefs?.(next);
      return next;
    });
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        reopen
      </button>
      <SettingsDialog
        open={open}
        onClose={() => setOpen(false)}
        prefs={prefs}
        setPrefs={setPrefs}
        onOpenPalette={vi.fn()}
        onOpenShortcuts={vi.fn()}
        onOpenWhatsNew={vi.fn()}
        onStartTour={vi.fn()}
        onExport={vi.fn()}
        onImport={vi.fn()}
        message=""
        resetConfirm={resetConfirm}
        onResetConfirm={setResetConfirm}
        onConfirmReset={vi.fn()}
        {...props}
      />
    </>
  );
}

describe("the settings dialog", () => {
  it("shows every section in order, with the theme's colour rows", () => {
    render(<Harness />);
    const dialog = screen.getByRole("dialog", { name: "Settings" });
    const titles = within(dialog)
      .getAllByRole("heading")
      .map((h) => h.textContent);
    expect(titles).toEqual([
      "Subscription",
      "Tools & shortcuts",
      "Chart",
      "Help",
      "Privacy",
      "Opening framework",
      "Theme",
      "Background & surface",
      "Chart colors",
      "Backup & transfer",
    ]);
    expect(within(dialog).getByText("Vellamont v0.2.9")).toBeTruthy();
    const background = within(screen.getByRole("region", { name: "Background & surface" }));
    expect(
      background.getAllByRole("button", {
        name: /^Choose (background|panel|grid lines|axis|borders|text|muted text)$/i,
      }),
    ).toHaveLength(7);
    const colors = within(screen.getByRole("region", { name: "Chart colors" }));
    expect(colors.getByRole("button", { name: /^Choose overnight low$/i })).toBeTruthy();
    // Outside the program there is no update check and no backups panel.
    expect(screen.queryByRole("button", { name: "Check for updates" })).toBeNull();
    expect(screen.queryByTestId("settings-backups")).toBeNull();
  });

  it("stores a picked colour as an override, and offers Reset to theme only while there is one", () => {
    const seen: ChartViewPrefs[] = [];
    render(<Harness initial={patchedPrefs(start, { styleOverrides: {} })} onPrefs={(p) => seen.push(p)} />);
    expect(screen.queryByRole("button", { name: "Reset to theme" })).toBeNull();
    const row = screen.getByRole("button", { name: /^Choose tpoc$/i }).closest(".vm-theme-row")!;
    fireEvent.change(row.querySelector('input[type="color"]')!, { target: { value: "#123456" } });
    expect(seen.at(-1)!.styleOverrides).toEqual({ poc: "#123456" });
    fireEvent.click(screen.getByRole("button", { name: "Reset to theme" }));
    expect(seen.at(-1)!.styleOverrides).toEqual({});
    expect(screen.queryByRole("button", { name: "Reset to theme" })).toBeNull();
  });

  it("reads the crash-report switch again each time it opens, and writes both its stores", () => {
    const seen: ChartViewPrefs[] = [];
    render(<Harness onPrefs={(p) => seen.push(p)} />);
    const crash = () => screen.getByRole("switch", { name: "Send crash reports automatically" });
    expect(crash().getAttribute("aria-checked")).toBe("false");
    fireEvent.click(crash());
    expect(JSON.parse(localStorage.getItem("tp:crashReports")!).data).toBe(true);
    expect(seen.at(-1)!.crashReports).toBe(true);
    // The crash screen turns it off behind the dialog's back.
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    localStorage.setItem("tp:crashReports", JSON.stringify({ v: 1, data: false }));
    fireEvent.click(screen.getByRole("button", { name: "reopen" }));
    expect(crash().getAttribute("aria-checked")).toBe("false");
  });

  it("asks before a reset, and Cancel leaves it unasked", () => {
    const onConfirmReset = vi.fn();
    render(<Harness onConfirmReset={onConfirmReset} />);
    fireEvent.click(screen.getByRole("button", { name: "Reset to defaults" }));
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(screen.queryByRole("button", { name: "Confirm reset" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Reset to defaults" }));
    fireEvent.click(screen.getByRole("button", { name: "Confirm reset" }));
    expect(onConfirmReset).toHaveBeenCalledTimes(1);
  });

  it("closes itself before each tool opens", () => {
    const onOpenPalette = vi.fn(() => expect(screen.queryByRole("dialog", { name: "Settings" })).not.toBeNull());
    render(<Harness onOpenPalette={onOpenPalette} />);
    fireEvent.click(screen.getByRole("button", { name: /Command palette/ }));
    expect(onOpenPalette).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole("dialog", { name: "Settings" })).toBeNull();
  });
});

describe("the automatic backups", () => {
  const flush = () => act(() => Promise.resolve());

  it("says when there is none yet", async () => {
    render(<SettingsBackupPanel desktop list={async () => []} />);
    await flush();
    expect(screen.getByText("No automatic backups yet; the first one lands at the next launch.")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Restore" })).toBeNull();
  });

  it("restores the newest by default, then reloads shortly after", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout"] });
    const restore = vi.fn(async () => 12);
    const reload = vi.fn();
    const rows = [
      { at: Date.UTC(2026, 0, 6), keys: 12 },
      { at: Date.UTC(2026, 0, 5), keys: 10 },
    ];
    render(<SettingsBackupPanel desktop list={async () => rows} restore={restore} reload={reload} />);
    await flush();
    const choice = screen.getByRole("combobox", { name: "Automatic backup" }) as HTMLSelectElement;
    expect(choice.options).toHaveLength(2);
    expect(choice.options[0].textContent).toMatch(/ · 12 settings$/);
    fireEvent.click(screen.getByRole("button", { name: "Restore" }));
    await flush();
    expect(restore).toHaveBeenCalledWith(rows[0].at);
    expect(screen.getByText("Restored 12 settings. Reloading...")).toBeTruthy();
    expect(reload).not.toHaveBeenCalled();
    act(() => void vi.advanceTimersByTime(700));
    expect(reload).toHaveBeenCalledTimes(1);
  });

  it("says nothing was restored when the copy gave nothing", async () => {
    const reload = vi.fn();
    render(
      <SettingsBackupPanel desktop list={async () => [{ at: 5, keys: 0 }]} restore={async () => 0} reload={reload} />,
    );
    await flush();
    fireEvent.click(screen.getByRole("button", { name: "Restore" }));
    await flush();
    expect(screen.getByText("Nothing restored.")).toBeTruthy();
    expect(reload).not.toHaveBeenCalled();
  });

  it("shows nothing outside the program", () => {
    const list = vi.fn(async () => []);
    const view = render(<SettingsBackupPanel desktop={false} list={list} />);
    expect(view.container.innerHTML).toBe("");
    expect(list).not.toHaveBeenCalled();
  });
});
