// Product settings: the `settings` record of config/app.json, compiled into the page.
// The native side builds the page's content-security policy from the same record
// (`feedbackOrigin` is the one outside origin the page may reach), so the page and
// its policy never disagree. A new setting is one field here and one key there.

import config from "../../config/app.json";

export interface ProductSettings {
  /** The maker's web site, with a trailing slash. */
  siteBaseUrl: string;
  /** Origin of the feedback service; reports go to its root path. */
  feedbackOrigin: string;
  /** Sent as the "X-VM-Beta" header with every report when not empty; never logged. */
  feedbackToken: string;
  /** The support e-mail address shown to users. */
  supportAddress: string;
}

function text(value: unknown): string {
  return typeof value === "string" ? value.trim() : "";
}

const stored = ((config as { settings?: unknown }).settings ?? {}) as Partial<Record<keyof ProductSettings, unknown>>;

export const productSettings: Readonly<ProductSettings> = Object.freeze({
  siteBaseUrl: text(stored.siteBaseUrl),
  feedbackOrigin: text(stored.feedbackOrigin),
  feedbackToken: text(stored.feedbackToken),
  supportAddress: text(stored.supportAddress),
});

/** The address reports are posted to: the feedback origin's root path, or "" when unset. */
export function feedbackEndpoint(settings: Pick<ProductSettings, "feedbackOrigin"> = productSettings): string {
  const origin = settings.feedbackOrigin.replace(/\/+$/, "");
  return origin === "" ? "" : `${origin}/`;
}
