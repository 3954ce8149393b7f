// Alert tones synthesised with Web Audio, and the sound settings. One scheduling
// function serves the window's own audio context and an offline one (which the
// browser test renders to check what a tone really sounds like).

import { alertKeepOf, isAlertKeep } from "../analytics/alerts";
import { readStoreText, writeStoreText } from "../store/stores";

export interface AlertTone {
  id: string;
  label: string;
  freqs: readonly number[];
  /** Seconds each frequency lasts. */
  dur: number;
  /** Seconds between two frequencies. */
  gap: number;
  wave: OscillatorType;
  peak: number;
}

export const alertSounds: readonly AlertTone[] = Object.freeze([
  { id: "none", label: "None", freqs: [], dur: 0, gap: 0, wave: "sine", peak: 0 },
  { id: "click", label: "Click", freqs: [1500], dur: 0.03, gap: 0.04, wave: "sine", peak: 0.18 },
  { id: "beep", label: "Beep", freqs: [880], dur: 0.12, gap: 0.04, wave: "sine", peak: 0.25 },
  { id: "double", label: "Double beep", freqs: [880, 880], dur: 0.08, gap: 0.07, wave: "sine", peak: 0.25 },
  { id: "rising", label: "Rising", freqs: [660, 990], dur: 0.1, gap: 0.04, wave: "sine", peak: 0.25 },
  { id: "falling", label: "Falling", freqs: [770, 440], dur: 0.12, gap: 0.04, wave: "sine", peak: 0.25 },
  { id: "chime", label: "Chime", freqs: [784, 1047, 1319], dur: 0.12, gap: 0.04, wave: "sine", peak: 0.25 },
  { id: "bell", label: "Bell", freqs: [1319, 1568], dur: 0.16, gap: 0.04, wave: "triangle", peak: 0.25 },
  { id: "alarm", label: "Alarm", freqs: [466, 392, 466, 392], dur: 0.14, gap: 0.06, wave: "square", peak: 0.22 },
]);

const byId = new Map(alertSounds.map((t) => [t.id, t]));

export const alertToneKey = "vm:alertTone";
export const soundsKey = "vm:sounds";
export const alertKeepKey = "vm:alertKeep";
export const defaultAlertTone = "chime";

export const defaultSoundMap: Readonly<Record<string, string>> = Object.freeze({
  fill: "beep",
  flip: "click",
  stop: "falling",
  target: "chime",
  reengage: "alarm",
  kill: "alarm",
  halt: "alarm",
  disconnect: "falling",
});

export function alertSoundOptions(): { id: string; label: string }[] {
  return alertSounds.map(({ id, label }) => ({ id, label }));
}

export function alertToneOf(id: string): AlertTone | undefined {
  return byId.get(id);
}

/** The start delay after the context's current time. */
export const toneLeadS = 0.005;
const attackS = 0.008;
const tailS = 0.02;
const floorGain = 0.0001;

/**
 * Schedules the tone on the context from `startAt` (context seconds) and answers
 * the time its last frequency stops; nothing for "none" or an unknown id.
 */
export function scheduleTone(
  ctx: BaseAudioContext,
  id: string,
  startAt: number,
  destination: AudioNode = ctx.destination,
): number {
  const tone = byId.get(id);
  if (!tone || tone.freqs.length === 0) return startAt;
  let t = startAt;
  let end = startAt;
  for (const freq of tone.freqs) {
    const osc = ctx.createOscillator();
    const gain = ctx.createGain();
    osc.type = tone.wave;
    osc.frequency.setValueAtTime(freq, t);
    gain.gain.setValueAtTime(floorGain, t);
    gain.gain.exponentialRampToValueAtTime(tone.peak, t + attackS);
    gain.gain.exponentialRampToValueAtTime(floorGain, t + tone.dur);
    osc.connect(gain);
    gain.connect(destination);
    osc.start(t);
    osc.stop(t + tone.dur + tailS);
    end = t + tone.dur + tailS;
    t += tone.dur + (tone.gap || 0.04);
  }
  return end;
}

/** Seconds a tone lasts from its first frequency to the end of its last. */
export function toneLength(id: string): number {
  const tone = byId.get(id);
  if (!tone || tone.freqs.length === 0) return 0;
  return (tone.freqs.length - 1) * (tone.dur + (tone.gap || 0.04)) + tone.dur + tailS;
}

// ---------------------------------------------------------------------------
// The window's context

type ContextMaker = () => AudioContext | null;

const defaultMaker: ContextMaker = () => {
  const g = globalThis as { AudioContext?: typeof AudioContext; webkitAudioContext?: typeof AudioContext };
  const Ctor = g.AudioContext ?? g.webkitAudioContext;
  return Ctor ? new Ctor() : null;
};

let windowContext: AudioContext | null = null;
let makeContext: ContextMaker = defaultMaker;

/** Replaces how the window's context is made (tests); clears the current one. */
export function setAudioContextMaker(maker: ContextMaker | null): void {
  windowContext = null;
  makeContext = maker ?? defaultMaker;
}

/** The state and clock of the window's context, or null before the first tone (the desktop check reads it). */
export function audioClock(): { state: string; time: number } | null {
  return windowContext ? { state: windowContext.state, time: windowContext.currentTime } : null;
}

function audioContext(): AudioContext | null {
  if (windowContext) return windowContext;
  try {
    windowContext = makeContext();
  } catch {
    windowContext = null;
  }
  return windowContext;
}

/**
 * Plays the tone on the window's context (made on first use). A suspended context is
 * resumed and the tone plays once it runs; without audio nothing plays. Answers when
 * the tone was scheduled (false for "none", an unknown id or no audio).
 */
export async function playAlertSound(id: string): Promise<boolean> {
  const tone = byId.get(id);
  if (!tone || tone.freqs.length === 0) return false;
  const ctx = audioContext();
  if (!ctx) return false;
  try {
    if (ctx.state !== "running") await ctx.resume();
  } catch {
    return false;
  }
  if (ctx.state !== "running") return false;
  try {
    scheduleTone(ctx, id, ctx.currentTime + toneLeadS);
    return true;
  } catch {
    return false;
  }
}

// ---------------------------------------------------------------------------
// Settings (bare texts in local storage)

export function alertTone(): string {
  const v = readStoreText(alertToneKey);
  return v !== null && byId.has(v) ? v : defaultAlertTone;
}

export function setAlertTone(id: string): void {
  writeStoreText(alertToneKey, id);
}

export interface SoundSettings {
  master: boolean;
  map: Record<string, string>;
}

export function soundSettings(): SoundSettings {
  let stored: { master?: unknown; map?: unknown } = {};
  try {
    const text = readStoreText(soundsKey);
    if (text !== null) stored = JSON.parse(text) ?? {};
  } catch {
    stored = {};
  }
  const map: Record<string, string> = { ...defaultSoundMap };
  if (stored.map && typeof stored.map === "object") {
    for (const [k, v] of Object.entries(stored.map)) if (typeof v === "string") map[k] = v;
  }
  return { master: stored.master !== false, map };
}

export function playEventSound(event: string): Promise<boolean> {
  const s = soundSettings();
  const id = s.map[event];
  if (!s.master || !id || id === "none") return Promise.resolve(false);
  return playAlertSound(id);
}

export function alertKeepSeconds(fallback?: number): number {
  return alertKeepOf(readStoreText(alertKeepKey), fallback);
}

export function setAlertKeep(seconds: number): void {
  if (isAlertKeep(seconds)) writeStoreText(alertKeepKey, String(seconds));
}

export function seedAlertKeep(seconds: number): number {
  if (readStoreText(alertKeepKey) === null && isAlertKeep(seconds)) setAlertKeep(seconds);
  return alertKeepSeconds(seconds);
}
