import { version } from "../../package.json";

function readVersion(v: unknown): string {
  return typeof v === "string" && v.trim() !== "" ? v : "dev";
}

/** The application version as configured ("dev" when it cannot be read). */
export const appVersion: string = readVersion(version);

/** "⌘" on Apple systems, else "Ctrl+"; shortcut texts are this label and the key. */
export function modKeyLabelFor(userAgent: string | undefined, platform: string | undefined): string {
  const text = userAgent || platform || "";
  return /Mac|iPhone|iPad/.test(text) ? "\u2318" : "Ctrl+";
}

function readModKeyLabel(): string {
  try {
    if (typeof navigator === "undefined") return "Ctrl+";
    return modKeyLabelFor(navigator.userAgent, navigator.platform);
  } catch {
    return "Ctrl+";
  }
}

export const modKeyLabel: string = readModKeyLabel();
