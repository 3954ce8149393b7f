// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { memo, useState } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { useSteadyCallback } from "./useSteadyCallback";

afterEach(cleanup);

describe("useSteadyCallback", () => {
  it("keeps one identity, so a memoised child skips the parent's renders, and runs the newest state", () => {
    let childRenders = 0;
    const seen: number[] = [];
    const Child = memo(function Child({ onPick }: { onPick: () => void }) {
      childRenders += 1;
      return (
        <button type="button" onClick={onPick}>
          pick
        </button>
      );
    });
    let bump = () => {};
    function Parent() {
      const [n, setN] = useState(0);
      bump = () => setN((v) => v + 1);
      const onPick = useSteadyCallback(() => seen.push(n));
      return <Child onPick={onPick} />;
    }
    render(<Parent />);
    fireEvent.click(screen.getByRole("button", { name: "pick" }));
    act(() => bump());
    act(() => bump());
    fireEvent.click(screen.getByRole("button", { name: "pick" }));
    expect(childRenders).toBe(1);
    expect(seen).toEqual([0, 2]);
  });
});
