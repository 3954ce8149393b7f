// @vitest-environment jsdom
import { act, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import { ToastProvider } from "../ui";
import { FeedbackDialog } from "./FeedbackDialog";

function Harness({ capture, fetch }: { capture: () => string | null; fetch: () => Promise<{ status: number }> }) {
  const [open, setOpen] = useState(false);
  return (
    <ToastProvider>
      <button onClick={() => setOpen(true)}>Open feedback</button>
      <FeedbackDialog
        open={open}
        onClose={() => setOpen(false)}
        capturePng={capture}
        context={{ view: "multi", symbol: "ESZ6", feedStatus: "live" }}
        env={{ endpoint: "https://feedback.example.test/", fetch }}
      />
    </ToastProvider>
  );
}

const png = "data:image/png;base64,iVBORw0KGgo=";

describe("FeedbackDialog", () => {
  it("takes a snapshot every time it opens and shows it while ticked", () => {
    const capture = vi.fn(() => png);
    render(<Harness capture={capture} fetch={async () => ({ status: 200 })} />);
    expect(capture).not.toHaveBeenCalled();
    fireEvent.click(screen.getByText("Open feedback"));
    expect(capture).toHaveBeenCalledTimes(1);
    expect(screen.getByAltText("Chart snapshot preview").getAttribute("src")).toBe(png);
    fireEvent.click(screen.getByLabelText("Chart snapshot"));
    expect(screen.queryByAltText("Chart snapshot preview")).toBeNull();
    fireEvent.click(screen.getByLabelText("Close"));
    fireEvent.click(screen.getByText("Open feedback"));
    expect(capture).toHaveBeenCalledTimes(2);
  });

  it("leaves the snapshot out when the capture gives nothing or fails", () => {
    render(
      <Harness
        capture={() => {
          throw new Error("no canvas");
        }}
        fetch={async () => ({ status: 200 })}
      />,
    );
    fireEvent.click(screen.getByText("Open feedback"));
    expect(screen.queryByAltText("Chart snapshot preview")).toBeNull();
  });

  it("keeps category and ticks after a send, clears the note and address, and shows the form again", async () => {
    render(<Harness capture={() => null} fetch={async () => ({ status: 200 })} />);
    fireEvent.click(screen.getByText("Open feedback"));
    fireEvent.click(screen.getByRole("button", { name: "Question" }));
    fireEvent.click(screen.getByLabelText("Diagnostics"));
    fireEvent.change(screen.getByLabelText("Reply email"), { target: { value: "me@host.example" } });
    fireEvent.change(screen.getByLabelText("Note"), { target: { value: "Where is the IB?" } });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Send to Tolvane Traders" })));
    expect(screen.getByRole("dialog", { name: "Feedback sent" })).toBeTruthy();
    expect(screen.getByText(/we will reply to me@host\.example\. Anything urgent: /)).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Done" }));
    fireEvent.click(screen.getByText("Open feedback"));
    expect(screen.getByRole("dialog", { name: "Send feedback" })).toBeTruthy();
    expect(screen.getByRole("button", { name: "Question" }).getAttribute("aria-pressed")).toBe("true");
    expect((screen.getByLabelText("Diagnostics") as HTMLInputElement).checked).toBe(false);
    expect((screen.getByLabelText("Note") as HTMLTextAreaElement).value).toBe("");
    expect((screen.getByLabelText("Reply email") as HTMLInputElement).value).toBe("");
  });

  it("marks and focuses the failing field; typing a fix or choosing a category clears the mark", async () => {
    const fetch = vi.fn(async () => ({ status: 200 }));
    render(<Harness capture={() => null} fetch={fetch} />);
    fireEvent.click(screen.getByText("Open feedback"));
    const address = screen.getByLabelText("Reply email");
    fireEvent.change(address, { target: { value: "me@host" } });
    fireEvent.change(screen.getByLabelText("Note"), { target: { value: "x" } });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Send to Tolvane Traders" })));
    expect(address.getAttribute("aria-invalid")).toBe("true");
    expect(document.activeElement).toBe(address);
    expect(screen.getByText("That email does not look right. Fix it or clear it.", { selector: "p" })).toBeTruthy();
    fireEvent.change(address, { target: { value: "me@host." } });
    expect(address.getAttribute("aria-invalid")).toBe("true");
    fireEvent.change(address, { target: { value: "me@host.example" } });
    expect(address.getAttribute("aria-invalid")).toBe("false");

    fireEvent.change(screen.getByLabelText("Note"), { target: { value: " " } });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Send to Tolvane Traders" })));
    expect(screen.getByLabelText("Note").getAttribute("aria-invalid")).toBe("true");
    fireEvent.click(screen.getByRole("button", { name: "Idea" }));
    expect(screen.getByLabelText("Note").getAttribute("aria-invalid")).toBe("false");
    expect(fetch).not.toHaveBeenCalled();
  });
});
