// @vitest-environment jsdom
import { act, fireEvent, render, renderHook, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { appVersion, modKeyLabelFor } from "./app-info";
import { BlockedNote, useBlockedPress } from "./blocked";
import { cx } from "./cx";
import { helpCards } from "./help-cards";
import { IconButton } from "./IconButton";
import { HistoryNote, Kbd } from "./small";
import { Switch } from "./Switch";
import { modKeyLabel } from "./app-info";

describe("texts", () => {
  it("joins truthy class names", () => {
    expect(cx("a", false, null, undefined, "", "b", 0, "c")).toBe("a b c");
    expect(cx()).toBe("");
  });

  it.each([
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)", "", "\u2318"],
    ["Mozilla/5.0 (iPad; CPU OS 17_0)", "", "\u2318"],
    ["Mozilla/5.0 (iPhone)", "", "\u2318"],
    ["", "MacIntel", "\u2318"],
    ["Mozilla/5.0 (X11; Linux x86_64)", "MacIntel", "Ctrl+"],
    ["Mozilla/5.0 (Windows NT 10.0)", "Win32", "Ctrl+"],
    [undefined, undefined, "Ctrl+"],
  ])("modifier label for %j / %j is %s", (ua, platform, expected) => {
    expect(modKeyLabelFor(ua, platform)).toBe(expected);
  });

  it("carries the configured version and the help cards", () => {
    expect(appVersion).toBe("0.2.9");
    expect(Object.keys(helpCards)).toHaveLength(25);
    expect(helpCards.settings.body.endsWith(`${modKeyLabel}K`)).toBe(true);
    expect(helpCards.drawerStats.body).toContain("History, not a signal.");
    for (const card of Object.values(helpCards)) {
      expect(card.title.length).toBeGreaterThan(0);
      expect(card.body.length).toBeGreaterThan(0);
    }
  });
});

describe("useBlockedPress", () => {
  it("shows the reason on the first press, hides it when cleared, and needs a new press for a new reason", () => {
    const { result, rerender } = renderHook(({ reason }: { reason?: string }) => useBlockedPress(reason), {
      initialProps: { reason: "Connect a feed first." as string | undefined },
    });
    expect(result.current.blocked).toBe(true);
    expect(result.current.shown).toBeUndefined();
    let answer = false;
    act(() => {
      answer = result.current.press();
    });
    expect(answer).toBe(true);
    expect(result.current.shown).toBe("Connect a feed first.");
    rerender({ reason: undefined });
    expect(result.current.blocked).toBe(false);
    expect(result.current.shown).toBeUndefined();
    expect(result.current.press()).toBe(false);
    rerender({ reason: "Pick a symbol first." });
    expect(result.current.shown).toBeUndefined();
    act(() => void result.current.press());
    expect(result.current.shown).toBe("Pick a symbol first.");
  });

  it("renders the note only with a text", () => {
    const { container, rerender } = render(<BlockedNote text={undefined} />);
    expect(container.textContent).toBe("");
    rerender(<BlockedNote text="Not yet." />);
    const note = screen.getByRole("status");
    expect(note.textContent).toBe("Not yet.");
    expect(note.className).toContain("vm-blocked-note-default");
    rerender(<BlockedNote text="Not yet." className="tight" />);
    expect(screen.getByRole("status").className).toBe("vm-blocked-note tight");
  });
});

describe("Switch", () => {
  it("is a switch named by its label that reports the opposite state", () => {
    const onChange = vi.fn();
    const { rerender } = render(
      <Switch checked={false} onChange={onChange} label="Help cards" hint="Explain controls" />,
    );
    const sw = screen.getByRole("switch", { name: "Help cards" });
    expect(sw.getAttribute("aria-checked")).toBe("false");
    fireEvent.click(sw);
    expect(onChange).toHaveBeenLastCalledWith(true);
    rerender(<Switch checked onChange={onChange} ariaLabel="Sounds" />);
    const bare = screen.getByRole("switch", { name: "Sounds" });
    expect(bare.getAttribute("aria-checked")).toBe("true");
    expect(bare.className).toContain("vm-switch-on");
    fireEvent.click(bare);
    expect(onChange).toHaveBeenLastCalledWith(false);
  });
});

describe("IconButton", () => {
  it("is named by its label, shows its pressed state and sizes its icon", () => {
    const onClick = vi.fn();
    const { rerender } = render(<IconButton icon="camera" label="Save image" onClick={onClick} active />);
    const b = screen.getByRole("button", { name: "Save image" });
    expect(b.getAttribute("aria-pressed")).toBe("true");
    expect(b.style.padding).toBe("6px");
    expect(b.querySelector("svg")!.getAttribute("width")).toBe("16");
    fireEvent.click(b);
    expect(onClick).toHaveBeenCalledTimes(1);

    rerender(<IconButton icon="tools" label="Tools" size={20} iconWidth={11} iconHeight={20} />);
    const sq = screen.getByRole("button", { name: "Tools" });
    expect(sq.getAttribute("aria-pressed")).toBeNull();
    expect([sq.style.width, sq.style.height, sq.style.padding]).toEqual(["32px", "32px", "0px"]);
    const svg = sq.querySelector("svg")!;
    expect([svg.getAttribute("width"), svg.getAttribute("height")]).toEqual(["11", "20"]);
  });
});

describe("small pieces", () => {
  it("key chip and history note", () => {
    render(
      <>
        <Kbd>Esc</Kbd>
        <HistoryNote />
      </>,
    );
    expect(screen.getByText("Esc").tagName).toBe("KBD");
    expect(screen.getByText("History, not a signal.")).not.toBeNull();
  });
});
