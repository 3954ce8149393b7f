import type { ReactNode } from "react";
import { IconButton } from "../../shell/ui/IconButton";

export interface GridRailProps {
  /** The drawing tools, when the rail carries them. */
  tools?: ReactNode;
  onRemoveAll: () => void;
  footer: ReactNode;
}

/** The grid's left rail: the drawing switches above, the board's footer below. */
export function GridRail({ tools, onRemoveAll, footer }: GridRailProps) {
  return (
    <nav className="vm-grid-rail" aria-label="Grid tools">
      <div className="vm-grid-railtop">
        {tools}
        <IconButton icon="trash" label="Remove all drawings (every chart)" onClick={onRemoveAll} />
      </div>
      {footer}
    </nav>
  );
}
