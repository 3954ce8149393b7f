// What the main chart does with What's new, About and the update dialog: when each
// opens, the silent check at start, the check by hand, installing and skipping.
// Storage, the updater and the toasts are passed in, so the rules run without a page.

import { latestVersion } from "./changelog";
import { offerInfo, type FacilityOffer } from "./updater";
import { shouldOfferUpdate, whatsNewAtStart, type UpdateOffer } from "./updates";

export interface UpdateHostDeps {
  /** Inside the program: only there is the updater asked at start. */
  desktop: boolean;
  check: () => Promise<FacilityOffer | null>;
  /** Installs and restarts; fails leaving the program running. */
  install: (offer: FacilityOffer) => Promise<void>;
  notify: (message: string, tone: "success" | "error") => void;
  readWhatsNew: () => unknown;
  writeWhatsNew: (record: { seen: string }) => void;
  skippedVersion: () => string | null;
  skipVersion: (version: string) => void;
  latest?: string;
}

export interface UpdateHostState {
  whatsNewOpen: boolean;
  /** The version whose successors What's new lists; absent for the newest entry only. */
  whatsNewSince?: string;
  aboutOpen: boolean;
  offer: FacilityOffer | null;
  info: UpdateOffer | null;
  busy: boolean;
}

export const latestText = "You are on the latest version.";
export const checkFailedText = "Update check failed. Try again later.";
export const installFailedText = "The update could not be installed. Try again later.";

const closed: UpdateHostState = { whatsNewOpen: false, aboutOpen: false, offer: null, info: null, busy: false };

export class UpdateHost {
  private current: UpdateHostState = closed;
  private readonly listeners = new Set<() => void>();

  constructor(private readonly deps: UpdateHostDeps) {}

  get state(): UpdateHostState {
    return this.current;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private set(patch: Partial<UpdateHostState>): void {
    this.current = { ...this.current, ...patch };
    for (const l of this.listeners) l();
  }

  /** What's new after an update, then (inside the program) the quiet update check. */
  async start(): Promise<void> {
    let stored: unknown = null;
    try {
      stored = this.deps.readWhatsNew();
    } catch {
      stored = null;
    }
    const rule = whatsNewAtStart(stored, this.deps.latest ?? latestVersion);
    if (rule.store) {
      try {
        this.deps.writeWhatsNew(rule.store);
      } catch {
        // shown again next start: better than never
      }
    }
    if (rule.open) this.set({ whatsNewOpen: true, whatsNewSince: rule.since });
    if (!this.deps.desktop) return;
    try {
      const offer = await this.deps.check();
      if (offer && shouldOfferUpdate(offer.version, this.deps.skippedVersion())) this.offer(offer);
    } catch {
      // a quiet check stays quiet
    }
  }

  private offer(offer: FacilityOffer): void {
    if (this.current.busy) return;
    this.set({ offer, info: offerInfo(offer) });
  }

  /** A menu id of the three dialogs; false for any other id. */
  menu(id: string): boolean {
    if (id === "whatsnew") this.set({ whatsNewOpen: true, whatsNewSince: undefined });
    else if (id === "about") this.set({ aboutOpen: true });
    else if (id === "check-updates") void this.checkByHand();
    else return false;
    return true;
  }

  /** Ignores the skipped version: the user asked. */
  async checkByHand(): Promise<void> {
    try {
      const offer = await this.deps.check();
      if (offer) this.offer(offer);
      else this.deps.notify(latestText, "success");
    } catch {
      this.deps.notify(checkFailedText, "error");
    }
  }

  async updateNow(): Promise<void> {
    const offer = this.current.offer;
    if (!offer || this.current.busy) return;
    this.set({ busy: true });
    try {
      await this.deps.install(offer);
    } catch {
      this.set({ busy: false });
      this.deps.notify(installFailedText, "error");
    }
  }

  remindLater(): void {
    if (this.current.busy) return;
    this.set({ offer: null, info: null });
  }

  skip(): void {
    const offer = this.current.offer;
    if (!offer || this.current.busy) return;
    try {
      this.deps.skipVersion(offer.version);
    } catch {
      // storage refused: the next start offers it again
    }
    this.set({ offer: null, info: null });
  }

  closeWhatsNew(): void {
    this.set({ whatsNewOpen: false, whatsNewSince: undefined });
  }

  closeAbout(): void {
    this.set({ aboutOpen: false });
  }
}
