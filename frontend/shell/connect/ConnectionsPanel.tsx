export interface ConnectionsPanelProps {
  open: boolean;
  onClose: () => void;
}

/** The feeds' connection rows; this build has no connection rows yet, so it shows nothing. */
export function ConnectionsPanel(_props: ConnectionsPanelProps) {
  return null;
}
