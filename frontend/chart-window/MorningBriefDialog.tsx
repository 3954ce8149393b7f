// The Morning Brief on one sheet: its sections with their tone colours, an Arm
// button on the if/then rows that carry an arm record, and Copy and Save PDF.

import { useRef, useState } from "react";
import { briefText } from "../analytics/briefText";
import type { ScenarioArm } from "../analytics/dayType";
import type { BriefLine, MorningBrief } from "../analytics/morningBrief";
import { copyByCommand, copyText } from "../shell/connections/use-copied";
import { Icon } from "../shell/icons/Icon";
import { cx } from "../shell/ui/cx";
import { Modal } from "../shell/ui/Modal";
import { briefPdf } from "./pdf/briefPdf";
import "./frame.css";
import "./morningBrief.css";

export interface MorningBriefDialogProps {
  open: boolean;
  onClose: () => void;
  /** Null when no completed session is loaded. */
  brief: MorningBrief | null;
  /** Turns a row into a plan draft; without it the rows have no Arm button. */
  onArmScenario?: (arm: ScenarioArm, text: string) => void;
}

const title = (
  <span className="vm-brief-title">
    <Icon name="morning-brief-alt" size={30} stroke="none" />
    <span className="vm-gold"> Morning Brief</span>
  </span>
);

function toneClass(line: BriefLine): string | undefined {
  if (line.tone === "up") return "vm-up";
  if (line.tone === "down") return "vm-down";
  if (line.tone === "warn") return "vm-gold";
  return undefined;
}

export function MorningBriefDialog(props: MorningBriefDialogProps) {
  return (
    <Modal open={props.open} onClose={props.onClose} title={title} label="Morning Brief" width={620}>
      {/* Mounted only while open, so that "Copied" and "Saved" fall back when it closes. */}
      <BriefSheet {...props} />
    </Modal>
  );
}

function BriefSheet({ brief, onArmScenario }: MorningBriefDialogProps) {
  const [copied, setCopied] = useState(false);
  const [saving, setSaving] = useState(false);
  const [saved, setSaved] = useState(false);
  const savingNow = useRef(false);

  if (brief === null) {
    return (
      <p className="vm-brief-none">
        The brief needs at least one completed session. Load more history, or wait for the session to finish.
      </p>
    );
  }

  const copy = () => {
    const text = briefText(brief);
    void (async () => {
      // A clipboard that refuses gets the page's copy command; its errors are ignored.
      if ((await copyText(text)) || copyByCommand(text)) setCopied(true);
    })();
  };
  const save = () => {
    // A press while a save runs does nothing (the disabled state may not have rendered yet).
    if (savingNow.current) return;
    savingNow.current = true;
    setSaving(true);
    setSaved(false);
    briefPdf(brief)
      .then(
        () => setSaved(true),
        (e: unknown) => console.error("Save PDF failed", e),
      )
      .finally(() => {
        savingNow.current = false;
        setSaving(false);
      });
  };

  return (
    <div className="vm-brief">
      <div className="vm-brief-sheet">
        <h2 className="vm-brief-heading">{brief.symbol} · Morning Brief</h2>
        <div className="vm-brief-reads">
          Reads {brief.dateLabel}
          {brief.generatedAt !== "" ? ` · generated ${brief.generatedAt}` : ""}
        </div>
        {brief.sections.map((s) => (
          <section key={s.id} className="vm-brief-section" data-section={s.id}>
            <h3 className="vm-brief-section-title">{s.title}</h3>
            {s.lines.map((line, i) => (
              <div key={i} className="vm-brief-line">
                <span className="vm-brief-label">{line.label ?? ""}</span>
                <span className={cx("vm-brief-text", toneClass(line))}>{line.text}</span>
                {line.arm && onArmScenario ? (
                  <button
                    type="button"
                    className="vm-brief-arm"
                    title="Prefill a battle plan scenario from this row"
                    onClick={() => onArmScenario(line.arm!, line.text)}
                  >
                    Arm
                  </button>
                ) : null}
              </div>
            ))}
            {s.footnote ? <p className="vm-brief-footnote">{s.footnote}</p> : null}
          </section>
        ))}
        <p className="vm-brief-disclaimer">{brief.disclaimer}</p>
      </div>
      <div className="vm-brief-buttons">
        <button type="button" className="vm-button" onClick={copy}>
          {copied ? "Copied" : "Copy brief"}
        </button>
        <button type="button" className="vm-button vm-button-primary" disabled={saving} onClick={save}>
          {saving ? "Saving…" : saved ? "Saved" : "Save PDF"}
        </button>
        <span className="vm-brief-hint">Copy pastes clean text for Discord or a daily post.</span>
      </div>
    </div>
  );
}
