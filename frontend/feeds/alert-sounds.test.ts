// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import {
  alertKeepSeconds,
  alertSoundOptions,
  alertTone,
  playAlertSound,
  playEventSound,
  scheduleTone,
  seedAlertKeep,
  setAlertKeep,
  setAlertTone,
  setAudioContextMaker,
  soundSettings,
  toneLength,
} from "./alert-sounds";

/** A context that records what was scheduled on it. */
function recordingContext(state: AudioContextState = "running") {
  const log: string[] = [];
  const param = (name: string) => ({
    setValueAtTime: (v: number, t: number) => log.push(`${name}=${v}@${t.toFixed(3)}`),
    exponentialRampToValueAtTime: (v: number, t: number) => log.push(`${name}~${v}@${t.toFixed(3)}`),
  });
  const ctx = {
    state,
    currentTime: 1,
    destination: {},
    resumed: 0,
    async resume() {
      this.resumed++;
      this.state = "running";
    },
    createOscillator: () => ({
      type: "",
      frequency: param("f"),
      connect: () => undefined,
      start: (t: number) => log.push(`start@${t.toFixed(3)}`),
      stop: (t: number) => log.push(`stop@${t.toFixed(3)}`),
    }),
    createGain: () => ({ gain: param("g"), connect: () => undefined }),
  };
  return { ctx, log };
}

beforeEach(() => localStorage.clear());
afterEach(() => setAudioContextMaker(null));

describe("tones", () => {
  it("schedules each frequency after the last one's duration and gap, with the gain envelope", () => {
    const { ctx, log } = recordingContext();
    const end = scheduleTone(ctx as unknown as BaseAudioContext, "rising", 2);
    expect(log).toEqual([
      "f=660@2.000",
      "g=0.0001@2.000",
      "g~0.25@2.008",
      "g~0.0001@2.100",
      "start@2.000",
      "stop@2.120",
      "f=990@2.140",
      "g=0.0001@2.140",
      "g~0.25@2.148",
      "g~0.0001@2.240",
      "start@2.140",
      "stop@2.260",
    ]);
    expect(end).toBeCloseTo(2.26, 9);
    expect(toneLength("rising")).toBeCloseTo(0.26, 9);
  });

  it("'none' and unknown ids schedule nothing", () => {
    const { ctx, log } = recordingContext();
    expect(scheduleTone(ctx as unknown as BaseAudioContext, "none", 2)).toBe(2);
    scheduleTone(ctx as unknown as BaseAudioContext, "trumpet", 2);
    expect(log).toEqual([]);
  });

  it("plays on one window context, resuming a suspended one first, 5 ms after its time", async () => {
    const rec = recordingContext("suspended");
    let made = 0;
    setAudioContextMaker(() => {
      made++;
      return rec.ctx as unknown as AudioContext;
    });
    expect(await playAlertSound("beep")).toBe(true);
    expect(await playAlertSound("click")).toBe(true);
    expect(made).toBe(1);
    expect(rec.ctx.resumed).toBe(1);
    expect(rec.log[0]).toBe("f=880@1.005");
    expect(await playAlertSound("none")).toBe(false);
  });

  it("without audio nothing plays and nothing throws", async () => {
    setAudioContextMaker(() => {
      throw new Error("no audio");
    });
    expect(await playAlertSound("chime")).toBe(false);
  });

  it("options are in table order", () => {
    expect(alertSoundOptions().map((o) => o.id)).toEqual([
      "none",
      "click",
      "beep",
      "double",
      "rising",
      "falling",
      "chime",
      "bell",
      "alarm",
    ]);
  });
});

describe("sound settings", () => {
  it.each([
    [null, "chime"],
    ["trumpet", "chime"],
    ["none", "none"],
    ["bell", "bell"],
  ])("stored tone %j reads %j", (stored, tone) => {
    if (stored !== null) setAlertTone(stored);
    expect(alertTone()).toBe(tone);
  });

  it("a stored map naming only fill keeps the other defaults; master false silences events", async () => {
    localStorage.setItem("vm:sounds", JSON.stringify({ map: { fill: "bell" } }));
    expect(soundSettings().map).toMatchObject({ fill: "bell", kill: "alarm", target: "chime" });
    const rec = recordingContext();
    setAudioContextMaker(() => rec.ctx as unknown as AudioContext);
    expect(await playEventSound("kill")).toBe(true);
    localStorage.setItem("vm:sounds", JSON.stringify({ master: false, map: {} }));
    expect(await playEventSound("kill")).toBe(false);
    localStorage.setItem("vm:sounds", "{broken");
    expect(soundSettings().master).toBe(true);
  });

  it("the banner keep stores only choices, and seeding keeps a stored value", () => {
    localStorage.setItem("vm:alertKeep", "45");
    expect(alertKeepSeconds()).toBe(8);
    setAlertKeep(45);
    expect(localStorage.getItem("vm:alertKeep")).toBe("45");
    localStorage.clear();
    expect(seedAlertKeep(30)).toBe(30);
    expect(seedAlertKeep(60)).toBe(30);
    setAlertKeep(0);
    expect(alertKeepSeconds()).toBe(0);
  });
});
