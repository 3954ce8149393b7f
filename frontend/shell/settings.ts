// Product settings: the maker's addresses and the outside parties' gateways,
// read from the `settings` object of config/app.json, which is compiled into
// the program. One field a key; a missing or mistyped value reads as empty so
// that a broken configuration shows up as an empty address, never as a crash.

import { settings as raw } from "../../config/app.json";

export interface RithmicServer {
  readonly label: string;
  readonly url: string;
}

const source = raw as Record<string, unknown>;

function text(key: string): string {
  const v = source[key];
  return typeof v === "string" ? v : "";
}

function servers(key: string): readonly RithmicServer[] {
  const v = source[key];
  if (!Array.isArray(v)) return [];
  const out: RithmicServer[] = [];
  for (const e of v) {
    if (!e || typeof e !== "object") continue;
    const { label, url } = e as Record<string, unknown>;
    if (typeof label === "string" && typeof url === "string") out.push(Object.freeze({ label, url }));
  }
  return Object.freeze(out);
}

export const settings = Object.freeze({
  siteBaseUrl: text("siteBaseUrl"),
  feedbackOrigin: text("feedbackOrigin"),
  /** The maker's page on connecting a data feed. */
  connectGuideUrl: text("connectGuideUrl"),
  /** The maker's support mailbox. */
  supportEmail: text("supportEmail"),
  /** Databento's website, where users find their API keys. */
  databentoSiteUrl: text("databentoSiteUrl"),
  /** Rithmic's gateways by region, in the order they are offered. */
  rithmicServers: servers("rithmicServers"),
});
