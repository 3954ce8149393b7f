// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ChartNotices, type ChartNoticeFeeds, type ChartNoticesProps } from "./ChartNotices";

afterEach(cleanup);

const quiet: ChartNoticeFeeds = {
  tickProgress: null,
  dismissTick: () => {},
  history: null,
  dismissHistory: () => {},
  stopHistory: () => {},
  ibConnecting: false,
  ibHint: null,
  dismissHint: () => {},
};

const props = (over: Partial<ChartNoticesProps> = {}, feeds: Partial<ChartNoticeFeeds> = {}): ChartNoticesProps => ({
  feeds: { ...quiet, ...feeds },
  ibPhase: "off",
  ibError: null,
  failureApplies: true,
  ibDown: false,
  probe: null,
  onDoctor: () => {},
  onConnections: () => {},
  ...over,
});

const notice = () => document.querySelector("[data-notice]")?.getAttribute("data-notice") ?? null;

describe("the chart's loading notice", () => {
  it("shows nothing while nothing runs", () => {
    render(<ChartNotices {...props()} />);
    expect(notice()).toBeNull();
  });

  it("the tick feed's load comes first, and its dismissal goes to the feeds", () => {
    const dismissTick = vi.fn();
    render(
      <ChartNotices
        {...props(
          {},
          { tickProgress: { stage: "load" }, dismissTick, history: { root: "ES", done: 1, total: 4, leftMs: null } },
        )}
      />,
    );
    expect(notice()).toBe("tick");
    fireEvent.click(screen.getByRole("button", { name: "Hide loading banner" }));
    expect(dismissTick).toHaveBeenCalledOnce();
  });

  it("a history load offers Stop", () => {
    const stopHistory = vi.fn();
    render(<ChartNotices {...props({}, { history: { root: "ES", done: 1, total: 4, leftMs: null }, stopHistory })} />);
    expect(notice()).toBe("history");
    fireEvent.click(screen.getByRole("button", { name: "Stop" }));
    expect(stopHistory).toHaveBeenCalledOnce();
  });

  it("the connecting notice stays dismissed until the next connect", () => {
    const { rerender } = render(<ChartNotices {...props({}, { ibConnecting: true })} />);
    expect(notice()).toBe("connecting");
    fireEvent.click(screen.getByRole("button", { name: "Hide loading banner" }));
    expect(notice()).toBeNull();
    rerender(<ChartNotices {...props({}, { ibConnecting: false })} />);
    rerender(<ChartNotices {...props({}, { ibConnecting: true })} />);
    expect(notice()).toBe("connecting");
  });

  it("the hint opens the doctor, and its dismissal drops the hint", () => {
    const onDoctor = vi.fn();
    const dismissHint = vi.fn();
    render(<ChartNotices {...props({ onDoctor }, { ibHint: "Still connecting", dismissHint })} />);
    expect(notice()).toBe("hint");
    fireEvent.click(screen.getByRole("button", { name: "Open Connection Doctor" }));
    expect(onDoctor).toHaveBeenCalledOnce();
    fireEvent.click(screen.getByRole("button", { name: "Hide connection banner" }));
    expect(dismissHint).toHaveBeenCalledOnce();
  });

  it("a failed connect's notice, once dismissed, comes back only after the connection leaves the failed phase", () => {
    const { rerender } = render(<ChartNotices {...props({ ibPhase: "failed", ibError: "connect refused" })} />);
    expect(notice()).toBe("failure");
    expect(screen.getByRole("button", { name: "Open Connections" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Hide connection banner" }));
    expect(notice()).toBeNull();
    rerender(<ChartNotices {...props({ ibPhase: "failed", ibError: "connect refused" })} />);
    expect(notice()).toBeNull();
    rerender(<ChartNotices {...props({ ibPhase: "connecting" })} />);
    rerender(<ChartNotices {...props({ ibPhase: "failed", ibError: "connect refused" })} />);
    expect(notice()).toBe("failure");
  });

  it("no failure notice outside the desktop shell, off the IB feed or while live", () => {
    render(<ChartNotices {...props({ ibPhase: "failed", failureApplies: false })} />);
    expect(notice()).toBeNull();
  });
});
