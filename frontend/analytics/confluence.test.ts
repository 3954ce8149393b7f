import { describe, expect, it } from "vitest";
import {
  confluenceClusters,
  confluenceHint,
  confluenceLabel,
  confluenceRange,
  djb2Base36,
  magnetConfluenceRefs,
  type ConfluenceRef,
} from "./confluence";

const ref = (key: string, kind: string, price: number): ConfluenceRef => ({ key, kind, price, label: key });

describe("confluenceClusters", () => {
  it.each([
    ["4 ticks of 0.25 join", 0.25, 4510, 4511, 1],
    ["5 ticks of 0.25 do not", 0.25, 4510, 4511.25, 0],
    // 70.04 - 70.00 is 0.04000000000000625 in floats.
    ["4 ticks of 0.01 join", 0.01, 70, 70.04, 1],
    ["5 ticks of 0.01 do not", 0.01, 70, 70.05, 0],
  ])("%s", (_name, tick, a, b, clusters) => {
    const report = confluenceClusters([ref("a", "virgin", a), ref("b", "poor", b)], a - 10, tick);
    expect(report.clusters).toHaveLength(clusters);
    expect(report.totalLevels).toBe(2);
  });

  it("never makes a cluster of a single reference and counts only finite prices", () => {
    const report = confluenceClusters([ref("a", "gap", 100), ref("b", "gap", NaN), ref("c", "lvn", 200)], 150, 0.25);
    expect(report).toEqual({ clusters: [], totalLevels: 2 });
  });

  it("chains neighbours within reach into one run and places it against the price", () => {
    const refs = [ref("c", "lvn", 101.5), ref("a", "virgin", 100.5), ref("b", "poor", 101)];
    const above = confluenceClusters(refs, 99, 0.25, { tolTicks: 2 }).clusters[0];
    expect(above).toMatchObject({ lo: 100.5, hi: 101.5, center: 101, side: "above", distance: 1.5, distanceTicks: 6 });
    expect(above.members.map((m) => m.key)).toEqual(["a", "b", "c"]);
    expect(above.kinds).toEqual(["lvn", "poor", "virgin"]);
    expect(confluenceClusters(refs, 102, 0.25, { tolTicks: 2 }).clusters[0]).toMatchObject({
      side: "below",
      distance: 0.5,
      distanceTicks: 2,
    });
    for (const price of [101.25, 100.5, NaN]) {
      expect(confluenceClusters(refs, price, 0.25, { tolTicks: 2 }).clusters[0]).toMatchObject({
        side: "at",
        distance: 0,
        distanceTicks: 0,
      });
    }
  });

  it("keys a cluster by the djb2 hash of its sorted member keys, in base 36", () => {
    expect(djb2Base36("hello")).toBe((261238937).toString(36));
    const one = confluenceClusters([ref("b", "gap", 100), ref("a", "gap", 100.25)], 0, 0.25).clusters[0];
    expect(one.key).toBe("cluster:" + djb2Base36("a|b"));
    expect(one.key).toBe("cluster:3773dw");
    // Long keys wrap around 32 bits rather than losing precision.
    expect(djb2Base36("conf:virgin:4510.25|conf:poor:4511|conf:lvn:4510.5")).toMatch(/^[0-9a-z]{1,7}$/);
  });

  it("ranks more kinds first, then more members, then the nearer zone, and cuts to maxClusters", () => {
    const refs = [
      // far, two kinds
      ref("f1", "gap", 200),
      ref("f2", "lvn", 200.25),
      // near, one kind, three members
      ref("n1", "weak", 110),
      ref("n2", "weak", 110.25),
      ref("n3", "weak", 110.5),
      // nearer, one kind, two members
      ref("m1", "weak", 105),
      ref("m2", "weak", 105.25),
      // nearest, one kind, two members
      ref("k1", "poor", 102),
      ref("k2", "poor", 102.25),
    ];
    const report = confluenceClusters(refs, 100, 0.25);
    expect(report.clusters.map((c) => c.members[0].key)).toEqual(["f1", "n1", "k1", "m1"]);
    expect(confluenceClusters(refs, 100, 0.25, { maxClusters: 2 }).clusters).toHaveLength(2);
    expect(report.totalLevels).toBe(9);
  });
});

describe("confluence texts", () => {
  const cluster = confluenceClusters(
    [ref("a", "virgin", 4510.25), ref("b", "poor", 4510.5), ref("c", "virgin", 4511)],
    4500,
    0.25,
  ).clusters[0];

  it("writes the range with an en dash and the label with counts", () => {
    expect(confluenceRange(cluster, 2)).toBe("4510.25–4511.00");
    expect(confluenceRange({ lo: 4510.25, hi: 4510.25 }, 2)).toBe("4510.25");
    expect(confluenceLabel(cluster, 2)).toBe("Confluence 4510.25–4511.00 (3 refs, 2 kinds)");
    expect(confluenceLabel({ ...cluster, kinds: ["virgin"] }, 1)).toBe("Confluence 4510.3–4511.0 (3 refs, 1 kind)");
    expect(confluenceHint).toBe(
      "References stacking within 4 ticks. More distinct kinds = more independent evidence at one price.",
    );
  });

  it("turns magnets into references, leaving a plain POC out", () => {
    const refs = magnetConfluenceRefs(
      [
        { kinds: ["poc", "vpoc"], price: 4510.25 },
        { kinds: ["poc"], price: 4512 },
        { kinds: ["poorHigh"], price: 4515 },
        { kinds: ["lvnEdge"], price: 4490.5 },
        { kinds: ["gap"], price: 4480 },
      ],
      2,
    );
    expect(refs).toEqual([
      { key: "conf:virgin:4510.25", kind: "virgin", price: 4510.25, label: "nVPOC 4510.25" },
      { key: "conf:poor:4515", kind: "poor", price: 4515, label: "poor 4515.00" },
      { key: "conf:lvn:4490.5", kind: "lvn", price: 4490.5, label: "LVN 4490.50" },
      { key: "conf:gap:4480", kind: "gap", price: 4480, label: "gap 4480.00" },
    ]);
  });
});
