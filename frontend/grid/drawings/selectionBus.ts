// One drawing selection per grid: a press in one chart clears the others', so the
// Delete key removes only the drawing the user sees selected.

type Clear = () => void;

const owners = new Map<object, Clear>();

/** Registers a chart's clear action; answers the unregister action. */
export function joinSelectionBus(owner: object, clear: Clear): () => void {
  owners.set(owner, clear);
  return () => {
    owners.delete(owner);
  };
}

/** A chart took a press: every other chart drops its selection. */
export function claimSelection(owner: object): void {
  for (const [o, clear] of owners) if (o !== owner) clear();
}
