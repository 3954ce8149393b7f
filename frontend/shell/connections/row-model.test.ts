import { describe, expect, it } from "vitest";
import type { DoctorProbe } from "../../feeds/ib-guidance";
import type { FeedConnState, FeedLight, FeedPresence } from "../../feeds/presence";
import type { FeedId } from "../../feeds/feeds-record";
import { feedLabel, feedLightText, tickerPart } from "./feed-texts";
import { connectedLine, ibFailureView, rowCase, type RowCase } from "./row-model";

const off: FeedPresence = { ib: false, databento: false, rithmic: false };
const NOW = Date.UTC(2026, 2, 17, 15, 0); // a Tuesday, the market open

describe("which case a row shows", () => {
  it.each<[string, FeedId, FeedLight, FeedConnState, boolean, RowCase]>([
    ["outside the program", "databento", "off", { phase: "off", keySaved: null }, false, "desktop-only"],
    ["connecting", "ib", "connecting", { phase: "connecting" }, true, "connecting"],
    ["on (another window connected it)", "ib", "on", { phase: "off" }, true, "on"],
    ["IB failed", "ib", "failed", { phase: "failed" }, true, "ib-failed"],
    ["Databento failed", "databento", "failed", { phase: "failed", keyEditing: true }, true, "databento-failed"],
    ["no Databento key", "databento", "off", { phase: "off", keySaved: false }, true, "databento-key"],
    [
      "editing a saved key",
      "databento",
      "off",
      { phase: "off", keySaved: true, keyEditing: true },
      true,
      "databento-key",
    ],
    ["a saved Databento key", "databento", "off", { phase: "off", keySaved: true }, true, "off"],
    ["key unknown inside the program", "databento", "off", { phase: "off", keySaved: null }, true, "off"],
    ["Rithmic", "rithmic", "failed", { phase: "failed" }, true, "rithmic"],
    ["IB off", "ib", "off", { phase: "off" }, true, "off"],
  ])("%s", (_name, feed, phase, live, desktop, expected) => {
    expect(rowCase(feed, phase, live, desktop)).toBe(expected);
  });

  it.each<[FeedId, FeedConnState, FeedPresence, string]>([
    ["ib", { phase: "on", port: 4002 }, off, "Connected on port 4002"],
    ["ib", { phase: "off", streaming: ["ES", "NQ"] }, { ...off, ib: true }, "Connected · streaming ES, NQ"],
    ["rithmic", { phase: "on", port: 1 }, { ...off, rithmic: true, rithmicPractice: true }, "Connected (Rithmic Test)"],
    ["databento", { phase: "on", streaming: [] }, off, "Connected"],
  ])("connected line of %s", (feed, live, presence, line) => {
    expect(connectedLine(feed, live, presence)).toBe(line);
  });
});

describe("the IB failure guide", () => {
  const rejected: DoctorProbe = {
    host: "192.168.1.20",
    ports: [{ port: 4002, tcp: "accepted", handshake: "rejected", raw: "connection rejected" }],
    localAddress: "192.168.1.7",
    appVersion: "0.2.9",
    os: "linux",
  };

  it("leaves out the guide's own pointers and offers this computer's address to a remote Gateway", () => {
    const view = ibFailureView({ phase: "failed", probe: rejected, error: "boom" }, NOW, "help@example.com");
    expect(view.guide.id).toBe("api-rejected");
    expect(view.steps.some((s) => s.startsWith("Still stuck?"))).toBe(false);
    expect(view.guide.steps.some((s) => s.startsWith("Still stuck?"))).toBe(true);
    expect(view.address).toBe("192.168.1.7");
    expect(view.report).toContain("Verdict: Gateway answered but refused the connection");
    expect(view.mailto.startsWith("mailto:help@example.com?subject=Vellamont%20connection%20report&body=")).toBe(true);
    expect(decodeURIComponent(view.mailto.split("&body=")[1])).toBe(view.report);
  });

  it("shows no address for a Gateway on this computer or for other verdicts", () => {
    expect(ibFailureView({ phase: "failed", probe: { ...rejected, host: "127.0.0.1" } }, NOW, "x").address).toBeNull();
    const refused: DoctorProbe = { ...rejected, ports: [{ port: 4002, tcp: "refused" }] };
    expect(ibFailureView({ phase: "failed", probe: refused }, NOW, "x").address).toBeNull();
  });

  it("without a probe classifies the error and writes a short report", () => {
    const error = "Could not connect to IB Gateway or TWS on 127.0.0.1:4002. Connection refused.";
    const view = ibFailureView({ phase: "failed", error }, NOW, "x");
    expect(view.guide.id).toBe("gateway-unreachable");
    expect(view.steps.some((s) => s.startsWith("The full guide is at"))).toBe(false);
    expect(view.report).toBe(
      ["Vellamont connection report", "Verdict: IB Gateway is not reachable", `Live connect error: ${error}`].join(
        "\n",
      ),
    );
  });
});

describe("labels", () => {
  it.each<[string, string, string, boolean, string]>([
    ["IB", " ", "off", true, "IB off"],
    ["IB", " ", "", true, "IB"],
    ["IB", " ", "off", false, "off"],
    ["ES", " · ", "IB", false, "IB"],
  ])("feedLabel(%j, %j, %j, %j)", (a, sep, b, show, expected) => {
    expect(feedLabel(a, sep, b, show)).toBe(expected);
  });

  it("reads the ticker of a label and the light's words", () => {
    expect(tickerPart("ES · IB")).toBe("ES");
    expect(tickerPart(" · IB")).toBe(" · IB");
    expect(tickerPart("NQ")).toBe("NQ");
    expect([feedLightText("on"), feedLightText("connecting"), feedLightText("failed")]).toEqual([
      "live",
      "connecting",
      "not connected",
    ]);
  });
});
