import type { ReactNode } from "react";
import "./pickers.css";

export interface LaunchScreenFrameProps {
  title: string;
  sub?: string;
  width?: number;
  testId?: string;
  screen?: string;
  children?: ReactNode;
}

/** A full-height launch page: the logo mark, the product's name, a title and the content, centred. */
export function LaunchScreenFrame({ title, sub, width = 440, testId, screen, children }: LaunchScreenFrameProps) {
  return (
    <div className="vm-launch" data-testid={testId} data-screen={screen}>
      <div className="vm-launch-column" style={{ width }}>
        <img className="vm-launch-logo" src="/vm-logo-mark-white.png" alt="" />
        <p className="vm-launch-brand" aria-label="Vellamont">
          VELLAM<span>ONT</span>
        </p>
        <h1 className="vm-launch-title">{title}</h1>
        {sub ? <p className="vm-launch-sub">{sub}</p> : null}
        <div className="vm-launch-content">{children}</div>
      </div>
    </div>
  );
}
