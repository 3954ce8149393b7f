// The one way reports reach the maker's feedback service: crash reports and the
// feedback dialog both post a multipart form to the service's root path, with the
// "X-VM-Beta" token header when one is set. Clock, network and identity come in one
// record (`ReportEnv`) so either report can be tested without a page or a network.

import { isDesktop } from "../core/core";
import { appVersion } from "./ui/app-info";
import { feedbackEndpoint, productSettings } from "../core/productSettings";

export interface ReportEnv {
  now(): number;
  fetch(url: string, init: RequestInit): Promise<{ status: number }>;
  /** Where reports are posted; "" when the product has no feedback service. */
  endpoint: string;
  /** Header "X-VM-Beta" when not empty. */
  token: string;
  version: string;
  desktop: boolean;
  userAgent: string;
}

export function reportEnv(over: Partial<ReportEnv> = {}): ReportEnv {
  const agent = typeof navigator !== "undefined" && navigator.userAgent ? navigator.userAgent : "n/a";
  return {
    now: () => Date.now(),
    fetch: (url, init) => fetch(url, init),
    endpoint: feedbackEndpoint(),
    token: productSettings.feedbackToken,
    version: appVersion,
    desktop: isDesktop(),
    userAgent: agent,
    ...over,
  };
}

/** The diagnostics line that says whether the page ran inside the program. */
export function desktopShellLine(desktop: boolean): string {
  return `desktop: ${desktop ? "yes" : "no"}`;
}

export const noFeedbackServiceText = "No feedback service is configured.";

/**
 * Posts one report and answers the service's status. Rejects when the request itself
 * fails (offline, blocked) or when there is no service to post to.
 */
export async function postReport(form: FormData, env: ReportEnv): Promise<number> {
  if (env.endpoint === "") throw new Error(noFeedbackServiceText);
  const headers: Record<string, string> = {};
  if (env.token !== "") headers["X-VM-Beta"] = env.token;
  const res = await env.fetch(env.endpoint, { method: "POST", headers, body: form });
  return res.status;
}

export function isSuccessStatus(status: number): boolean {
  return status >= 200 && status <= 299;
}
