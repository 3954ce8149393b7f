// @vitest-environment jsdom
import { fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { AboutDialog } from "./AboutDialog";
import { UpdateDialog } from "./UpdateDialog";
import { WhatsNewDialog } from "./WhatsNewDialog";

const info = { version: "0.3.1", notes: "Faster charts.\nFewer clicks.", date: "2026-11-02" };

function update(busy: boolean) {
  const calls = { now: vi.fn(), later: vi.fn(), skip: vi.fn() };
  render(
    <UpdateDialog
      open
      info={info}
      busy={busy}
      onUpdateNow={calls.now}
      onRemindLater={calls.later}
      onSkip={calls.skip}
    />,
  );
  return calls;
}

describe("UpdateDialog", () => {
  it("counts Escape and the close control as remind later", () => {
    const calls = update(false);
    expect(screen.getByText("Vellamont 0.3.1")).toBeTruthy();
    expect(screen.getByText("November 2, 2026")).toBeTruthy();
    expect(screen.getByLabelText("Release notes").textContent).toContain("Faster charts.\nFewer clicks.");
    fireEvent.keyDown(window, { key: "Escape" });
    fireEvent.click(screen.getByLabelText("Close"));
    expect(calls.later).toHaveBeenCalledTimes(2);
  });

  it("ignores Escape and the close control while busy, with every button disabled", () => {
    const calls = update(true);
    fireEvent.keyDown(window, { key: "Escape" });
    fireEvent.click(screen.getByLabelText("Close"));
    for (const name of ["Skip this update", "Remind me later", "Downloading..."]) {
      const button = screen.getByRole("button", { name }) as HTMLButtonElement;
      expect(button.disabled).toBe(true);
      fireEvent.click(button);
    }
    expect(calls.later).not.toHaveBeenCalled();
    expect(calls.skip).not.toHaveBeenCalled();
    expect(calls.now).not.toHaveBeenCalled();
    expect(screen.getByRole("dialog", { name: "Update available" })).toBeTruthy();
  });

  it("shows nothing without an offer and no notes box without notes", () => {
    const { container, rerender } = render(
      <UpdateDialog open info={null} busy={false} onUpdateNow={vi.fn()} onRemindLater={vi.fn()} onSkip={vi.fn()} />,
    );
    expect(container.ownerDocument.querySelector('[role="dialog"]')).toBeNull();
    rerender(
      <UpdateDialog
        open
        info={{ version: "0.3.1", notes: "", date: "whenever" }}
        busy={false}
        onUpdateNow={vi.fn()}
        onRemindLater={vi.fn()}
        onSkip={vi.fn()}
      />,
    );
    expect(screen.queryByLabelText("Release notes")).toBeNull();
    expect(screen.getByText("Vellamont 0.3.1").parentElement?.children).toHaveLength(1);
  });
});

describe("WhatsNewDialog", () => {
  it("lists the releases since the given version, newest first", () => {
    render(<WhatsNewDialog open onClose={vi.fn()} sinceVersion="0.2.7" />);
    const sections = screen.getAllByRole("region");
    expect(sections.map((s) => s.getAttribute("aria-label"))).toEqual(["Version 0.2.9", "Version 0.2.8"]);
    expect(within(sections[1]).getAllByRole("listitem")).toHaveLength(13);
  });
});

describe("AboutDialog", () => {
  it("shows the version and the three links, and the partner block only when asked", () => {
    const view = render(<AboutDialog open onClose={vi.fn()} markSrc="/vm-logo-mark-white.png" />);
    expect(screen.getByText("Version 0.2.9")).toBeTruthy();
    expect(["Website", "Changelog", "Support"].every((n) => screen.getByRole("button", { name: n }))).toBe(true);
    expect(screen.queryByText(/Rithmic, LLC/)).toBeNull();
    view.rerender(<AboutDialog open onClose={vi.fn()} markSrc="/m.png" rithmic pboSrc="/rithmic-pbo-white.png" />);
    expect(
      screen.getByText("Trading Platform by Rithmic™ is a trademark of Rithmic, LLC. All rights reserved."),
    ).toBeTruthy();
    expect(screen.getByAltText("Powered by OMNE")).toBeTruthy();
  });
});
