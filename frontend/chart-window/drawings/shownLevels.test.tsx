// @vitest-environment jsdom
import { act, render } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import type { LevelLine } from "../../analytics/levelLines";
import { DrawingArea, type AreaCanvasProps } from "./DrawingArea";
import { ChartDrawingsStore } from "./drawings-store";
import { shownReferences, shownZones } from "./shownLevels";

const line = (id: string, source: "auto" | "manual", kind: string): LevelLine => ({
  id,
  price: 100,
  label: id,
  color: "#8fb3d9",
  style: "solid",
  source,
  kind,
});
const levels = [line("mine", "manual", "custom"), line("poc", "auto", "poc"), line("naked", "auto", "nakedPoc")];
const ids = (ls: readonly LevelLine[] | undefined) => (ls ?? []).map((l) => l.id);
const zones = [{ top: 101, bottom: 100, color: "#fff" }];

describe("the reference lines and zones the canvas gets", () => {
  it("keeps only the automatic lines while all drawings are hidden; the multi view drops naked POCs", () => {
    expect(ids(shownReferences(levels, { allHidden: false, view: "composite" }))).toEqual(["mine", "poc", "naked"]);
    expect(ids(shownReferences(levels, { allHidden: false, view: "multi" }))).toEqual(["mine", "poc"]);
    expect(ids(shownReferences(levels, { allHidden: true, view: "multi" }))).toEqual(["poc"]);
    expect(ids(shownReferences(levels, { allHidden: true, view: "composite" }))).toEqual(["poc", "naked"]);
    // Nothing left out: the same list.
    const plain = levels.slice(0, 2);
    expect(shownReferences(plain, { allHidden: false, view: "multi" })).toBe(plain);
  });

  it("shows no manual zone while all drawings are hidden", () => {
    expect(shownZones(zones, false)).toBe(zones);
    expect(shownZones(zones, true)).toEqual([]);
  });

  it("hands the canvas the levels under the store's hide-all switch, and none without levels", () => {
    const store = new ChartDrawingsStore({ token: "a", toast: () => undefined });
    let got: AreaCanvasProps | null = null;
    const area = (withLevels: boolean) => (
      <DrawingArea
        store={store}
        hasProfiles={false}
        toolbarHidden={false}
        onShowToolbar={() => undefined}
        levels={withLevels ? { references: levels, zones, view: "multi" } : undefined}
      >
        {(p) => {
          got = p;
          return null;
        }}
      </DrawingArea>
    );
    const { rerender } = render(area(true));
    expect(ids(got!.references)).toEqual(["mine", "poc"]);
    expect(got!.zones).toBe(zones);
    act(() => store.setAllHidden(true));
    expect(ids(got!.references)).toEqual(["poc"]);
    expect(got!.zones).toEqual([]);
    rerender(area(false));
    expect(got!).not.toHaveProperty("references");
    expect(got!).not.toHaveProperty("zones");
  });
});
