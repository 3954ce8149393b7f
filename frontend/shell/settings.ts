// Product settings: the `settings` record of config/app.json, compiled into the page.
// A new setting is one field here and one key there. A missing or mistyped value
// reads as empty, so a broken configuration shows as an empty address, never a crash.

import config from "../../config/app.json";

export interface RithmicServer {
  readonly label: string;
  readonly url: string;
}

export interface ProductSettings {
  /** The maker's web site, with a trailing slash. */
  siteBaseUrl: string;
  /** Origin of the feedback service. */
  feedbackOrigin: string;
  /** Sent with every feedback report when not empty; never logged. */
  feedbackToken: string;
  /** The support e-mail address shown to users. */
  supportAddress: string;
  /** The maker's page on connecting a data feed. */
  connectGuideUrl: string;
  /** Databento's website, where users find their API keys. */
  databentoSiteUrl: string;
  /** Rithmic's gateways by region, in the order they are offered. */
  rithmicServers: readonly RithmicServer[];
}

function text(value: unknown): string {
  return typeof value === "string" ? value.trim() : "";
}

function servers(value: unknown): readonly RithmicServer[] {
  if (!Array.isArray(value)) return Object.freeze([]);
  const out: RithmicServer[] = [];
  for (const e of value) {
    if (!e || typeof e !== "object") continue;
    const { label, url } = e as Record<string, unknown>;
    if (typeof label === "string" && typeof url === "string") out.push(Object.freeze({ label, url: url.trim() }));
  }
  return Object.freeze(out);
}

const stored = ((config as { settings?: unknown }).settings ?? {}) as Partial<Record<keyof ProductSettings, unknown>>;

export const productSettings: Readonly<ProductSettings> = Object.freeze({
  siteBaseUrl: text(stored.siteBaseUrl),
  feedbackOrigin: text(stored.feedbackOrigin),
  feedbackToken: text(stored.feedbackToken),
  supportAddress: text(stored.supportAddress),
  connectGuideUrl: text(stored.connectGuideUrl),
  databentoSiteUrl: text(stored.databentoSiteUrl),
  rithmicServers: servers(stored.rithmicServers),
});
