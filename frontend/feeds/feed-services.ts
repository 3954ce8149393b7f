// The feed services every window starts once: status poll, feed order, the notices
// between windows and the launch decision. None of them exists in this build yet.

let started = false;

/** The first call in a window starts the services; later calls do nothing. */
export function startFeedServices(): void {
  if (started) return;
  started = true;
}
