import type { MouseEventHandler } from "react";
import { Icon } from "../icons/Icon";
import { cx } from "./cx";
import { Tooltip } from "./Tooltip";
import "./kit.css";

export interface IconButtonProps {
  icon: string;
  label: string;
  onClick?: MouseEventHandler<HTMLButtonElement>;
  active?: boolean;
  size?: number;
  iconWidth?: number;
  iconHeight?: number;
  className?: string;
}

/** A button showing only an icon; its label is its tooltip and accessible name. */
export function IconButton({
  icon,
  label,
  onClick,
  active,
  size = 16,
  iconWidth,
  iconHeight,
  className,
}: IconButtonProps) {
  const fixed = iconWidth !== undefined && iconHeight !== undefined;
  return (
    <Tooltip text={label}>
      <button
        type="button"
        aria-label={label}
        aria-pressed={active}
        onClick={onClick}
        className={cx("vm-icon-button", active && "vm-icon-button-active", className)}
        style={fixed ? { width: size + 12, height: size + 12, padding: 0 } : { padding: 6 }}
      >
        {fixed ? (
          <Icon name={icon} size={size} width={iconWidth} height={iconHeight} />
        ) : (
          <Icon name={icon} size={size} />
        )}
      </button>
    </Tooltip>
  );
}
