// The maker's web pages: inside the program the core opens them in the system's
// browser; in a plain browser they open in a new tab.

import { invoke, isDesktop } from "../../core/core";
import { productSettings } from "../../core/productSettings";

export type SitePage = "website" | "changelog" | "support" | "billing" | "refund";

const sitePaths: Readonly<Record<SitePage, string>> = {
  website: "",
  changelog: "changelog",
  support: "support",
  billing: "billing",
  refund: "refund",
};

/** The page's address under the site's base address (which ends with a slash). */
export function sitePageUrl(target: SitePage, base: string = productSettings.siteBaseUrl): string {
  const root = base.endsWith("/") ? base : `${base}/`;
  return `${root}${sitePaths[target]}`;
}

export interface LinkDeps {
  desktop: boolean;
  invoke: (name: string, args: Record<string, unknown>) => Promise<unknown>;
  openWindow: (url: string, target: string, features: string) => unknown;
}

const pageDeps = (): LinkDeps => ({
  desktop: isDesktop(),
  invoke: (name, args) => invoke(name, args),
  openWindow: (url, target, features) => window.open(url, target, features),
});

/** Opens one of the maker's pages; a failure is not shown to the user. */
export async function openLink(target: SitePage, deps: LinkDeps = pageDeps()): Promise<void> {
  try {
    if (deps.desktop) await deps.invoke("open_link", { target });
    else deps.openWindow(sitePageUrl(target), "_blank", "noopener,noreferrer");
  } catch {
    // the page simply does not open
  }
}
