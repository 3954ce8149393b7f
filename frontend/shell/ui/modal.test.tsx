// @vitest-environment jsdom
import { fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import { Modal } from "./Modal";

function Harness({ onClose = () => undefined, children }: { onClose?: () => void; children?: React.ReactNode }) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button onClick={() => setOpen(true)}>Open settings</button>
      <Modal
        open={open}
        title="Settings"
        onClose={() => {
          onClose();
          setOpen(false);
        }}
      >
        {children ?? (
          <>
            <input aria-label="Name" />
            <button disabled>Disabled</button>
            <button>Save</button>
          </>
        )}
      </Modal>
    </>
  );
}

const tab = (shift = false) => fireEvent.keyDown(window, { key: "Tab", shiftKey: shift });

describe("Modal", () => {
  it("renders nothing while closed", () => {
    render(<Modal open={false} onClose={() => undefined} title="Hidden" />);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("focuses the first control, wraps Tab both ways and returns the focus on close", () => {
    render(<Harness />);
    const opener = screen.getByText("Open settings");
    opener.focus();
    fireEvent.click(opener);
    const dialog = screen.getByRole("dialog", { name: "Settings" });
    expect(dialog.getAttribute("aria-modal")).toBe("true");
    const close = screen.getByRole("button", { name: "Close" });
    const save = screen.getByText("Save");
    expect(document.activeElement).toBe(close);

    tab(true); // Shift+Tab on the first moves to the last (the disabled button is skipped)
    expect(document.activeElement).toBe(save);
    tab(); // Tab on the last moves to the first
    expect(document.activeElement).toBe(close);

    opener.focus(); // focus escaped the dialog
    tab();
    expect(document.activeElement).toBe(close);
    opener.focus();
    tab(true);
    expect(document.activeElement).toBe(save);

    fireEvent.click(close);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(document.activeElement).toBe(opener);
  });

  it("keeps the focus on the dialog when nothing inside can take it", () => {
    render(
      <Modal open onClose={() => undefined}>
        <p>Only text</p>
      </Modal>,
    );
    const dialog = screen.getByRole("dialog");
    expect(document.activeElement).toBe(dialog);
    tab();
    expect(document.activeElement).toBe(dialog);
    tab(true);
    expect(document.activeElement).toBe(dialog);
  });

  it("closes on Escape and on a press outside the dialog, not on a press inside", () => {
    const onClose = vi.fn();
    render(
      <Modal open onClose={onClose} title="Levels">
        <button>Inside</button>
      </Modal>,
    );
    fireEvent.pointerDown(screen.getByText("Inside"));
    fireEvent.pointerDown(screen.getByRole("dialog"));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.pointerDown(screen.getByRole("dialog").parentElement!);
    expect(onClose).toHaveBeenCalledTimes(1);
    fireEvent.keyDown(window, { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it("docks left with the gold border and no dimming, and takes its width", () => {
    render(<Modal open onClose={() => undefined} dock="left" width={360} title="Tools" />);
    const dialog = screen.getByRole("dialog");
    expect(dialog.className).toContain("vm-modal-left");
    expect(dialog.parentElement!.className).toContain("vm-modal-overlay-left");
    expect(dialog.style.maxWidth).toBe("360px");
  });
});
