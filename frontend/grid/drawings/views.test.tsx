// @vitest-environment happy-dom
// The drawing rail, the style bar and the object tree, and the list edits behind them.
import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { DrawingRail } from "./DrawingRail";
import { DrawingStyleBar } from "./DrawingStyleBar";
import type { GridDrawing } from "./gridDrawing";
import { newGridDrawing } from "./gridDrawingTools";
import { moveDrawingTo, removeDrawing, reorderDrawing, setDrawingFlag } from "./listOps";
import { ObjectTree } from "./ObjectTree";
import { dropIndex, drawingLabel } from "./objectTreeLabel";
import { gridToolPalette, railWraps, type MagnetMode } from "./palette";

afterEach(cleanup);

const dr = (tool: string, text?: string): GridDrawing => ({
  ...newGridDrawing(
    tool,
    [
      { time: 1, price: 1 },
      { time: 2, price: 2 },
    ].slice(0, tool === "note" ? 1 : 2),
  ),
  ...(text !== undefined ? { text } : {}),
});

function Rail({ onRemoveAll = () => {} }: { onRemoveAll?: () => void }) {
  const [tool, setTool] = useState("cursor");
  const [magnet, setMagnet] = useState<MagnetMode>("off");
  const [stay, setStay] = useState(false);
  const [lock, setLock] = useState(false);
  const [hide, setHide] = useState(false);
  return (
    <div>
      <DrawingRail
        tool={tool}
        onTool={setTool}
        magnet={magnet}
        onMagnet={setMagnet}
        stayInMode={stay}
        onStayInMode={setStay}
        lockAll={lock}
        onLockAll={setLock}
        hideAll={hide}
        onHideAll={setHide}
        onRemoveAll={onRemoveAll}
      />
      <output data-testid="tool">{tool}</output>
      <p>outside</p>
    </div>
  );
}

describe("DrawingRail", () => {
  it("cycles the magnet off, weak, strong and off, its tooltip following", () => {
    render(<Rail />);
    const magnet = screen.getByRole("button", { name: "Magnet" });
    const titles = [magnet.title];
    for (let i = 0; i < 3; i++) {
      fireEvent.click(magnet);
      titles.push(magnet.title);
    }
    expect(titles).toEqual([
      "Magnet: off",
      "Magnet: weak (snaps near a bar)",
      "Magnet: strong (always snaps to OHLC)",
      "Magnet: off",
    ]);
  });

  it("opens a category's flyout, chooses a tool and closes; the lines category shows active for its line tools", () => {
    render(<Rail />);
    const lines = screen.getByRole("button", { name: "Lines" });
    expect(lines.title).toBe("Lines: Trendlines, rays, channels, pitchforks");
    fireEvent.click(lines);
    expect(lines.title).toBe("");
    const menu = screen.getByRole("menu", { name: "Lines" });
    expect(within(menu).getByRole("menuitem", { name: /Horizontal line/ }).textContent).toContain("H");
    fireEvent.click(within(menu).getByRole("menuitem", { name: /^Ray/ }));
    expect(screen.queryByRole("menu")).toBeNull();
    expect(screen.getByTestId("tool").textContent).toBe("ray");
    expect(lines.getAttribute("aria-pressed")).toBe("true");
    fireEvent.click(screen.getByRole("button", { name: "Patterns" }));
    fireEvent.click(screen.getByRole("menuitem", { name: "Head and shoulders" }));
    expect(screen.getByTestId("tool").textContent).toBe("headShoulders");
    expect(lines.getAttribute("aria-pressed")).toBe("false");
  });

  it("shows the entries without a tool disabled and closes a flyout by Escape or a press outside", () => {
    render(<Rail />);
    fireEvent.click(screen.getByRole("button", { name: "Text" }));
    const soon = screen.getByRole("menuitem", { name: /Social post/ }) as HTMLButtonElement;
    expect(soon.disabled).toBe(true);
    expect(soon.textContent).toContain("soon");
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByRole("menu")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Shapes" }));
    fireEvent.pointerDown(screen.getByText("outside"));
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it("toggles the switches with on/off tooltips and asks the window to remove all", () => {
    const onRemoveAll = vi.fn();
    render(<Rail onRemoveAll={onRemoveAll} />);
    const hide = screen.getByRole("button", { name: "Hide all drawings" });
    expect(hide.title).toBe("Hide all drawings: off");
    fireEvent.click(hide);
    expect(hide.title).toBe("Hide all drawings: on");
    fireEvent.click(screen.getByRole("button", { name: "Stay in drawing mode" }));
    expect(screen.getByRole("button", { name: "Stay in drawing mode" }).title).toBe("Stay in drawing mode: on");
    fireEvent.click(screen.getByRole("button", { name: "Remove all drawings" }));
    expect(onRemoveAll).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole("button", { name: "Eraser" }));
    expect(screen.getByTestId("tool").textContent).toBe("eraser");
  });

  it("wraps only with a footer that does not fit, and never while a height is unknown", () => {
    expect(railWraps(400, 120, 500, true)).toBe(true);
    expect(railWraps(400, 80, 500, true)).toBe(false);
    expect(railWraps(400, 120, 500, false)).toBe(false);
    expect(railWraps(400, 0, 500, true)).toBe(false);
    expect(railWraps(400, 120, 0, true)).toBe(false);
  });

  it("offers every palette tool once, and each one is a registry tool", async () => {
    const { gridToolDef } = await import("./gridDrawingTools");
    const ids = gridToolPalette.flatMap((c) => c.groups.flatMap((g) => g.tools.map((t) => t.id))).filter(Boolean);
    expect(new Set(ids).size).toBe(ids.length);
    expect(ids.length).toBe(73);
    for (const id of ids) expect(gridToolDef(id!), id!).toBeDefined();
  });
});

describe("DrawingStyleBar", () => {
  it("marks the current choices and sends only the changed part", () => {
    const onStyle = vi.fn();
    const onDelete = vi.fn();
    const d = { ...dr("trendline"), style: { color: "#E8B04B", width: 1.5, dash: "solid" as const } };
    render(<DrawingStyleBar drawing={d} x={100} y={20} onStyle={onStyle} onDelete={onDelete} />);
    const bar = screen.getByRole("toolbar");
    expect(bar.style.top).toBe("4px");
    expect(screen.getByRole("button", { name: "Color #e8b04b" }).getAttribute("aria-pressed")).toBe("true");
    expect(screen.getByRole("button", { name: "Width 1.5" }).getAttribute("aria-pressed")).toBe("true");
    fireEvent.click(screen.getByRole("button", { name: "Width 2.5" }));
    fireEvent.click(screen.getByRole("button", { name: "dotted" }));
    fireEvent.click(screen.getByRole("button", { name: "Color #f0556f" }));
    expect(onStyle.mock.calls).toEqual([[{ width: 2.5 }], [{ dash: "dotted" }], [{ color: "#f0556f" }]]);
    fireEvent.click(screen.getByRole("button", { name: "Delete drawing" }));
    expect(onDelete).toHaveBeenCalled();
    expect(screen.getByRole("button", { name: "Delete drawing" }).title).toBe("Delete (Del)");
  });
});

describe("ObjectTree", () => {
  const list = [dr("trendline"), dr("headShoulders"), { ...dr("note", "a note of nineteen c"), hidden: true as const }];
  function tree(selectedId: string | null = null) {
    const onChange = vi.fn();
    const onSelect = vi.fn();
    render(
      <ObjectTree
        drawings={list}
        selectedId={selectedId}
        onSelect={onSelect}
        onChange={onChange}
        onClose={() => {}}
        left={0}
        top={0}
      />,
    );
    return { onChange, onSelect, rows: screen.getAllByRole("listitem") };
  }

  it("lists the topmost first by the tools' own labels, texts cut at 17 characters", () => {
    const { rows } = tree();
    expect(rows.map((r) => r.textContent)).toEqual([
      expect.stringContaining("Note: a note of ninetee…"),
      expect.stringContaining("Head & shoulders"),
      expect.stringContaining("Trendline"),
    ]);
    expect(drawingLabel(dr("note", "exactly eighteen c"))).toBe("Note: exactly eighteen c");
    expect(drawingLabel({ ...dr("trendline"), tool: "gone" })).toBe("gone");
  });

  it("disables Move up on the top row and Move down on the bottom one, and moves a row one place", () => {
    const { rows, onChange } = tree();
    expect((within(rows[0]).getByRole("button", { name: "Move up" }) as HTMLButtonElement).disabled).toBe(true);
    expect((within(rows[2]).getByRole("button", { name: "Move down" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(within(rows[2]).getByRole("button", { name: "Move up" }));
    expect(onChange.mock.calls[0][0].map((d: GridDrawing) => d.tool)).toEqual(["headShoulders", "trendline", "note"]);
  });

  it("selects and unselects by the pick button, and a delete clears its selection", () => {
    const { rows, onSelect, onChange } = tree(list[1].id);
    fireEvent.click(within(rows[1]).getByText("Head & shoulders"));
    expect(onSelect).toHaveBeenLastCalledWith(null);
    fireEvent.click(within(rows[2]).getByText("Trendline"));
    expect(onSelect).toHaveBeenLastCalledWith(list[0].id);
    fireEvent.click(within(rows[1]).getByRole("button", { name: "Delete" }));
    expect(onSelect).toHaveBeenLastCalledWith(null);
    expect(onChange.mock.calls[0][0]).toHaveLength(2);
    fireEvent.click(within(rows[0]).getByRole("button", { name: "Show" }));
    expect(onChange.mock.calls[1][0][2].hidden).toBeUndefined();
  });

  it("turns a drop slot into a list index: the top row dragged to the bottom goes to the start", () => {
    expect(dropIndex(3, 0, 3)).toBe(0);
    expect(dropIndex(0, 2, 3)).toBe(2);
    expect(dropIndex(1, 1, 3)).toBe(1);
    expect(dropIndex(2, 1, 3)).toBe(1);
  });
});

describe("list edits", () => {
  const [a, b, c] = [dr("trendline"), dr("ray"), dr("hline")];
  const l = [a, b, c];
  it("reorders, keeping the same list when nothing moves", () => {
    expect(reorderDrawing(l, a.id, "front").map((d) => d.id)).toEqual([b.id, c.id, a.id]);
    expect(reorderDrawing(l, c.id, "back").map((d) => d.id)).toEqual([c.id, a.id, b.id]);
    expect(reorderDrawing(l, c.id, "forward")).toBe(l);
    expect(reorderDrawing(l, a.id, "backward")).toBe(l);
    expect(reorderDrawing(l, "nope", "front")).toBe(l);
    expect(moveDrawingTo(l, a.id, 99).map((d) => d.id)).toEqual([b.id, c.id, a.id]);
    expect(moveDrawingTo(l, b.id, 1)).toBe(l);
  });

  it("sets and clears flags, and removes by id", () => {
    const hidden = setDrawingFlag(l, b.id, "hidden", true);
    expect(hidden[1].hidden).toBe(true);
    expect(setDrawingFlag(hidden, b.id, "hidden", true)).toBe(hidden);
    expect("hidden" in setDrawingFlag(hidden, b.id, "hidden", false)[1]).toBe(false);
    expect(removeDrawing(l, b.id).map((d) => d.id)).toEqual([a.id, c.id]);
    expect(removeDrawing(l, "nope")).toBe(l);
  });
});
