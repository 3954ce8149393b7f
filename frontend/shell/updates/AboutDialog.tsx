import { Fragment } from "react";
import { Modal, appVersion } from "../ui";
import { openLink, type SitePage } from "./site-links";
import "../dialogs.css";
import "./updates.css";

export interface AboutDialogProps {
  open: boolean;
  onClose: () => void;
  /** The logo mark for the chart's light or dark mode. */
  markSrc: string;
  /** Shows the data partner's notices (the build's Rithmic switch). */
  rithmic?: boolean;
  /** The partner's "Powered by OMNE" mark. */
  pboSrc?: string;
}

const links: readonly [label: string, page: SitePage][] = [
  ["Website", "website"],
  ["Changelog", "changelog"],
  ["Support", "support"],
];

/** Logo, version and the maker's pages. */
export function AboutDialog({ open, onClose, markSrc, rithmic = false, pboSrc }: AboutDialogProps) {
  return (
    <Modal open={open} onClose={onClose} width={380}>
      <div className="vm-about" aria-label="About Vellamont">
        <img className="vm-about-mark" src={markSrc} alt="Vellamont" />
        <div className="vm-about-name">
          <span className="vm-about-name-a">VELLAM</span>
          <span className="vm-about-name-b">ONT</span>
        </div>
        <p className="vm-about-tagline">Read the auction, one print at a time.</p>
        <p className="vm-about-version">Version {appVersion}</p>
        <p className="vm-about-links">
          {links.map(([label, page], i) => (
            <Fragment key={page}>
              {i > 0 ? <span className="vm-about-dot">·</span> : null}
              <button type="button" className="vm-dlg-link" onClick={() => void openLink(page)}>
                {label}
              </button>
            </Fragment>
          ))}
        </p>
        <p className="vm-about-notice">© 2026 Tolvane Traders. Market analysis for education, not advice.</p>
        {rithmic ? (
          <div className="vm-about-partner">
            <p>The R | Protocol API and its software are Copyright © 2026 by Rithmic, LLC. All rights reserved.</p>
            <p>Trading Platform by Rithmic™ is a trademark of Rithmic, LLC. All rights reserved.</p>
            <p>
              The OMNE™ software and its technology are Copyright © 2026 by Omnesys, LLC and Omnesys Technologies, Inc.
              All rights reserved.
            </p>
            <p>
              {pboSrc ? <img className="vm-about-pbo" src={pboSrc} alt="Powered by OMNE" /> : null} is a trademark of
              Omnesys, LLC and Omnesys Technologies, Inc. All rights reserved.
            </p>
          </div>
        ) : null}
        <button type="button" className="vm-dlg-button vm-dlg-primary vm-about-ok" onClick={onClose}>
          Aye, got it
        </button>
      </div>
    </Modal>
  );
}
