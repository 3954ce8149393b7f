// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { LoadingToast } from "./LoadingToast";
import type { LoadingProgress } from "./loadingStage";

afterEach(cleanup);

const history: LoadingProgress = { stage: "history", root: "ES", done: 3, total: 10, leftMs: 150_000 };

describe("LoadingToast", () => {
  it("announces the loading stage politely under the hourglass", () => {
    const { container } = render(<LoadingToast progress={{ stage: "update", done: 2, total: 5 }} />);
    const status = screen.getByRole("status");
    expect(status.getAttribute("aria-live")).toBe("polite");
    expect(status.textContent).toContain("Loading the skiff before ye set sail...");
    expect(status.textContent).toContain("Updating stored days: 2 of 5...");
    const svg = container.querySelector("svg")!;
    expect(svg.getAttribute("aria-hidden")).toBe("true");
    expect([svg.getAttribute("width"), svg.getAttribute("height"), svg.getAttribute("viewBox")]).toEqual([
      "34",
      "62",
      "0 0 100 200",
    ]);
    // Without a handler there is nothing to dismiss.
    expect(screen.queryByRole("button")).toBeNull();
  });

  it.each([
    ["the history stage shows the action", history, true],
    ["another stage hides it", { stage: "load" } as LoadingProgress, false],
  ])("%s", (_, progress, shown) => {
    const onClick = vi.fn();
    render(<LoadingToast progress={progress} action={{ label: "Stop", onClick }} />);
    const stop = screen.queryByRole("button", { name: "Stop" });
    expect(stop !== null).toBe(shown);
    if (stop) {
      fireEvent.click(stop);
      expect(onClick).toHaveBeenCalledTimes(1);
    }
  });

  it("the history stage reads its progress and time left", () => {
    render(<LoadingToast progress={history} />);
    expect(screen.getByRole("status").textContent).toContain("ES history: 3 of 10 days, about 3 min left");
  });

  it.each([
    ["loading", undefined, "Hide loading banner"],
    ["a notice", "IB Gateway is not answering on port 4002.", "Hide connection banner"],
  ])("the dismiss button while %s", (_, notice, label) => {
    const onDismiss = vi.fn();
    render(<LoadingToast progress={{ stage: "ib" }} notice={notice} onDismiss={onDismiss} />);
    const x = screen.getByRole("button", { name: label });
    expect(x.getAttribute("title")).toBe("Hide this and use your charts");
    expect(x.textContent).toBe("×");
    fireEvent.click(x);
    expect(onDismiss).toHaveBeenCalledTimes(1);
  });

  it("a notice replaces the hourglass and the stage, and keeps its action in any stage", () => {
    const onClick = vi.fn();
    const { container } = render(
      <LoadingToast progress={{ stage: "ib" }} notice="Gateway closed." action={{ label: "Retry", onClick }} />,
    );
    const status = screen.getByRole("status");
    expect(status.textContent).toContain("IB Gateway");
    expect(status.textContent).toContain("Gateway closed.");
    expect(status.textContent).not.toContain("Connecting to IB Gateway");
    expect(container.querySelector("svg")).toBeNull();
    expect(container.querySelector(".vm-loading-dot")).not.toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Retry" }));
    expect(onClick).toHaveBeenCalledTimes(1);
  });
});
