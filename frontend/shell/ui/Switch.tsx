import type { ReactNode } from "react";
import { Icon } from "../icons/Icon";
import { cx } from "./cx";
import { Tooltip } from "./Tooltip";
import "./kit.css";

export interface SwitchProps {
  checked: boolean;
  onChange: (checked: boolean) => void;
  label?: ReactNode;
  hint?: string;
  ariaLabel?: string;
}

export function Switch({ checked, onChange, label, hint, ariaLabel }: SwitchProps) {
  const name = ariaLabel ?? (typeof label === "string" ? label : undefined);
  const control = (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      aria-label={name}
      className={cx("vm-switch", checked && "vm-switch-on")}
      onClick={() => onChange(!checked)}
    >
      <span className="vm-switch-knob" />
    </button>
  );
  if (label === undefined || label === null || label === "") return control;
  return (
    <div className="vm-switch-row">
      <span className="vm-switch-label">{label}</span>
      {hint ? (
        <Tooltip text={hint}>
          <span className="vm-switch-hint">
            <Icon name="info" size={12} />
          </span>
        </Tooltip>
      ) : null}
      <span className="vm-switch-spacer" />
      {control}
    </div>
  );
}
