// Product settings: the `settings` record of config/app.json, compiled into the page.
// The native side builds the page's content-security policy from the same record
// (`feedbackOrigin` is the one outside origin the page may reach), so the page and
// its policy never disagree. A new setting is one field here and one key there.

import config from "../../config/app.json";

export interface RithmicServer {
  readonly label: string;
  readonly url: string;
}

export interface ProductSettings {
  /** The maker's web site, with a trailing slash. */
  siteBaseUrl: string;
  /** Origin of the feedback service; reports go to its root path. */
  feedbackOrigin: string;
  /** Sent as the "X-VM-Beta" header with every report when not empty; never logged. */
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

/** The address reports are posted to: the feedback origin's root path, or "" when unset. */
export function feedbackEndpoint(settings: Pick<ProductSettings, "feedbackOrigin"> = productSettings): string {
  const origin = settings.feedbackOrigin.replace(/\/+$/, "");
  return origin === "" ? "" : `${origin}/`;
}
