// @vitest-environment jsdom
import { fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeCore, type FakeCore } from "../../core/testing/fakeCore";
import { wrapStoreValue } from "../../store/stores";
import { agreementBlocks, parseAgreement, type AgreementBlock } from "./agreement-text";
import { AgreementGate } from "./AgreementGate";

describe("parseAgreement", () => {
  const cases: [string, string, AgreementBlock[]][] = [
    ["a title", "# Terms", [{ kind: "h1", spans: [{ text: "Terms", bold: false }] }]],
    ["a section keeps its stars", "## 2. **Use**", [{ kind: "h2", spans: [{ text: "2. **Use**", bold: false }] }]],
    [
      "two bold spans, one after a word and one at the end",
      "You **must** read the **terms**",
      [
        {
          kind: "p",
          spans: [
            { text: "You ", bold: false },
            { text: "must", bold: true },
            { text: " read the ", bold: false },
            { text: "terms", bold: true },
          ],
        },
      ],
    ],
    [
      "a line that begins bold",
      "**Version:** 1.0",
      [
        {
          kind: "p",
          spans: [
            { text: "Version:", bold: true },
            { text: " 1.0", bold: false },
          ],
        },
      ],
    ],
    [
      "carriage returns, blanks and empty lines",
      "  # T  \r\n\r\n   \r\nline\r\n",
      [
        { kind: "h1", spans: [{ text: "T", bold: false }] },
        { kind: "p", spans: [{ text: "line", bold: false }] },
      ],
    ],
  ];
  it.each(cases)("%s", (_name, text, blocks) => expect(parseAgreement(text)).toEqual(blocks));

  it("reads the shipped text: one title, 21 sections, the version at the end", () => {
    expect(agreementBlocks.filter((b) => b.kind === "h1")).toHaveLength(1);
    expect(agreementBlocks.filter((b) => b.kind === "h2")).toHaveLength(21);
    expect(
      agreementBlocks
        .at(-1)!
        .spans.map((s) => s.text)
        .join(""),
    ).toBe("Version: 1.0");
  });
});

describe("AgreementGate", () => {
  let fake: FakeCore | null = null;
  beforeEach(() => localStorage.clear());
  afterEach(() => {
    fake?.uninstall();
    fake = null;
  });

  const mount = () =>
    render(
      <AgreementGate now={() => 1234}>
        <p>charts</p>
      </AgreementGate>,
    );

  it("opens at once when version 1.0 was accepted", () => {
    localStorage.setItem("tp:eula2", wrapStoreValue({ v: "1.0", at: 1 }));
    mount();
    expect(screen.getByText("charts")).toBeTruthy();
  });

  const notAccepted: [string, string | null][] = [
    ["nothing stored", null],
    ["an older version", wrapStoreValue({ v: "0.9", at: 1 })],
    ["a version that is not text", wrapStoreValue({ v: 1, at: 1 })],
    ["an unreadable record", "{oops"],
  ];
  it.each(notAccepted)("shows the agreement for %s", (_name, stored) => {
    if (stored !== null) localStorage.setItem("tp:eula2", stored);
    mount();
    expect(screen.getByText("Welcome aboard Vellamont")).toBeTruthy();
    expect(screen.queryByText("charts")).toBeNull();
  });

  it("needs the box ticked, then records the acceptance and drops the older record", () => {
    localStorage.setItem("tp:eula", "true");
    localStorage.setItem("tp:eula2", wrapStoreValue({ v: "0.9", at: 1 }));
    mount();
    fireEvent.click(screen.getByRole("button", { name: "I agree" }));
    expect(screen.getByRole("status").textContent).toBe("Tick the box above first.");
    expect(screen.queryByText("charts")).toBeNull();
    fireEvent.click(screen.getByRole("checkbox", { name: "I have read and agree to these terms" }));
    expect(screen.queryByRole("status")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "I agree" }));
    expect(screen.getByText("charts")).toBeTruthy();
    expect(JSON.parse(localStorage.getItem("tp:eula2")!)).toEqual({ v: 1, data: { v: "1.0", at: 1234 } });
    expect(localStorage.getItem("tp:eula")).toBeNull();
  });

  it("after Decline offers only the way back outside the program, keeping the tick", () => {
    mount();
    fireEvent.click(screen.getByRole("checkbox"));
    fireEvent.click(screen.getByRole("button", { name: "Decline" }));
    expect(screen.getByText("No problem. Vellamont needs your agreement to run.")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Quit Vellamont" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Back to the terms" }));
    expect((screen.getByRole("checkbox") as HTMLInputElement).checked).toBe(true);
  });

  it("quits the program with code 0 from the declined screen inside the program", async () => {
    fake = installFakeCore(window);
    mount();
    fireEvent.click(screen.getByRole("button", { name: "Decline" }));
    fireEvent.click(screen.getByRole("button", { name: "Quit Vellamont" }));
    await vi.waitFor(() => expect(fake!.callsOf("plugin:process|exit").map((c) => c.args)).toEqual([{ code: 0 }]));
  });
});
