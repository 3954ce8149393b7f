// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { emptyGlance, type Glance } from "../../analytics/glance";
import { Watchboard, type WatchboardProps } from "./Watchboard";

afterEach(cleanup);

const glance: Glance = {
  last: 4512.25,
  changeAbs: -7.5,
  changePct: -0.1659,
  valuePos: { id: "below", text: "Below value", tone: "down" },
  dayType: { text: "Normal (down)", tag: "normal" },
  chips: [{ id: "inside", text: "Inside day", tone: "neutral", tip: "Trading entirely inside." }],
};

function board(over: Partial<WatchboardProps> = {}) {
  const props: WatchboardProps = {
    activeKey: "ES · Jun 26",
    activeRow: { glance, status: "active" },
    symbols: ["NQ", "CL", "GC"],
    rows: {
      NQ: { glance: emptyGlance, status: "loading" },
      CL: { glance: emptyGlance, status: "error", error: "No data for CL." },
    },
    precision: 2,
    feedLive: false,
    onPick: vi.fn(),
    onAdd: vi.fn(),
    onRemove: vi.fn(),
    ...over,
  };
  render(<Watchboard {...props} />);
  return props;
}

describe("Watchboard", () => {
  it("lists the chart's own row first, then every watched symbol with its state", () => {
    board();
    const rows = screen.getAllByRole("listitem");
    expect(rows.map((r) => r.getAttribute("aria-label"))).toEqual(["ES", "NQ", "CL", "GC"]);
    const active = within(rows[0]);
    expect(active.getByRole("button", { name: "ES" }).title).toBe("On the chart now");
    expect(active.getByText("4512.25")).toBeTruthy();
    expect(active.getByText("-7.50 (-0.17%)").className).toBe("vm-watch-down");
    expect(active.queryByRole("button", { name: /Remove/ })).toBeNull();
    for (const text of ["Below value", "Normal (down)", "Inside day"]) expect(active.getByText(text)).toBeTruthy();
    expect(within(rows[1]).getByText("Loading…")).toBeTruthy();
    expect(within(rows[2]).getByText("Feed error")).toBeTruthy();
    expect(within(rows[2]).getByText("No data for CL.")).toBeTruthy();
    expect(within(rows[3]).getByText("Waiting for the feed")).toBeTruthy();
    expect(screen.getByText("Rows beyond the chart fill when the live feed is connected.")).toBeTruthy();
  });

  it("picks and removes watched rows but never the chart's own", () => {
    const props = board();
    fireEvent.click(screen.getByRole("button", { name: "ES" }));
    expect(props.onPick).not.toHaveBeenCalled();
    const nq = screen.getByRole("button", { name: "NQ" });
    expect(nq.title).toBe("Load NQ on the chart");
    fireEvent.click(nq);
    expect(props.onPick).toHaveBeenCalledWith("NQ");
    fireEvent.click(screen.getByRole("button", { name: "Remove CL from the watchlist" }));
    expect(props.onRemove).toHaveBeenCalledWith("CL");
  });

  it("hides the feed note while live or with nothing listed, and disables adding on a full board", () => {
    board({ feedLive: true });
    expect(screen.queryByText(/Rows beyond the chart/)).toBeNull();
    cleanup();
    board({ symbols: [] });
    expect(screen.queryByText(/Rows beyond the chart/)).toBeNull();
    expect((screen.getByRole("button", { name: "Add symbol" }) as HTMLButtonElement).disabled).toBe(false);
    cleanup();
    board({ symbols: ["A", "B", "C", "D", "E", "F", "G", "H"] });
    expect((screen.getByRole("button", { name: "Board is full (8)" }) as HTMLButtonElement).disabled).toBe(true);
  });

  it("suggests futures that are neither the chart's nor listed, with their names as titles", () => {
    const props = board({
      catalog: [
        { code: "ES", name: "E-mini S&P 500" },
        { code: "NQ", name: "E-mini Nasdaq-100" },
        { code: "YM", name: "E-mini Dow" },
      ],
    });
    fireEvent.click(screen.getByRole("button", { name: "Add symbol" }));
    const ym = screen.getByRole("button", { name: "YM" });
    expect(ym.title).toBe("E-mini Dow");
    expect(screen.queryByRole("button", { name: "NQ" })?.classList.contains("vm-watch-suggestion")).toBeFalsy();
    fireEvent.click(ym);
    expect(props.onAdd).toHaveBeenCalledWith("YM");
    expect(screen.queryByRole("textbox")).toBeNull();
  });
});
