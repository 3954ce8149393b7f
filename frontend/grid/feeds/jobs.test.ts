// @vitest-environment node
import { describe, expect, it } from "vitest";
import { createJobLimiter } from "./jobs";

function gate() {
  let open!: (v: string) => void;
  let shut!: (e: Error) => void;
  const promise = new Promise<string>((res, rej) => {
    open = res;
    shut = rej;
  });
  return { promise, open, shut };
}

const settle = async () => {
  for (let i = 0; i < 10; i++) await Promise.resolve();
};

describe("job queues", () => {
  it.each([1, 3])("run at most %i jobs at a time, the waiting ones in arrival order", async (limit) => {
    const q = createJobLimiter(limit);
    const gates = Array.from({ length: 5 }, gate);
    const started: number[] = [];
    const done = gates.map((g, i) =>
      q.run(() => {
        started.push(i);
        return g.promise;
      }),
    );
    await settle();
    expect(started).toEqual([0, 1, 2].slice(0, limit));
    expect([q.active, q.waiting]).toEqual([limit, 5 - limit]);
    gates[0].open("a");
    await settle();
    expect(started).toEqual([0, 1, 2, 3].slice(0, limit + 1));
    gates.forEach((g, i) => g.open(String(i)));
    expect(await Promise.all(done)).toEqual(["a", "1", "2", "3", "4"]);
    expect([q.active, q.waiting]).toEqual([0, 0]);
  });

  it("a failing job fails only its own caller", async () => {
    const q = createJobLimiter(1);
    const bad = q.run(() => {
      throw new Error("no security definition");
    });
    const good = q.run(async () => "fine");
    await expect(bad).rejects.toThrow("no security definition");
    await expect(good).resolves.toBe("fine");
  });
});
