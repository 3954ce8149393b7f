import { useEffect, useRef, useState } from "react";
import { downloadText } from "../download";
import { reportEnv, type ReportEnv } from "../report-upload";
import { productSettings } from "../../core/productSettings";
import { Modal, cx, useToast } from "../ui";
import {
  addressHint,
  addressPlaceholder,
  copyDetailsText,
  draftReportHtml,
  feedbackCategories,
  isValidReplyAddress,
  reportFileName,
  reportFootnote,
  sendFailedToast,
  sendFeedback,
  validateFeedback,
  type FeedbackCategory,
  type FeedbackContext,
  type FeedbackDraft,
} from "./feedback";
import "../dialogs.css";
import "./feedback.css";

export interface FeedbackDialogProps {
  open: boolean;
  onClose: () => void;
  /** The chart as a PNG data address, or null when there is nothing to capture. */
  capturePng: () => string | null;
  context: FeedbackContext;
  /** Overrides of the upload's environment (tests point it at a local address). */
  env?: Partial<ReportEnv>;
}

function takeSnapshot(capture: () => string | null): string | null {
  try {
    const png = capture();
    return typeof png === "string" && png !== "" ? png : null;
  } catch {
    return null;
  }
}

/** Sends a note to the maker, or saves or copies it; the form's state outlives closing. */
export function FeedbackDialog({ open, onClose, capturePng, context, env }: FeedbackDialogProps) {
  const toast = useToast();
  const [category, setCategory] = useState<FeedbackCategory>("Bug");
  const [note, setNote] = useState("");
  const [address, setAddress] = useState("");
  const [snapOn, setSnapOn] = useState(true);
  const [diagOn, setDiagOn] = useState(true);
  const [snapshot, setSnapshot] = useState<string | null>(null);
  const [sending, setSending] = useState(false);
  const [sent, setSent] = useState(false);
  const [sentTo, setSentTo] = useState("");
  const [noteInvalid, setNoteInvalid] = useState(false);
  const [addressInvalid, setAddressInvalid] = useState(false);
  const noteRef = useRef<HTMLTextAreaElement>(null);
  const addressRef = useRef<HTMLInputElement>(null);
  const mounted = useRef(true);

  const capture = useRef(capturePng);
  capture.current = capturePng;
  useEffect(() => {
    if (open) setSnapshot(takeSnapshot(capture.current));
  }, [open]);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const fullEnv = () => reportEnv(env);
  const draft = (): FeedbackDraft => ({
    category,
    note,
    address,
    withDiagnostics: diagOn,
    image: snapOn ? snapshot : null,
    context,
  });

  const close = () => {
    setSent(false);
    onClose();
  };

  const choose = (c: FeedbackCategory) => {
    setCategory(c);
    setNoteInvalid(false);
    setAddressInvalid(false);
  };

  const send = async () => {
    if (sending) return;
    const refusal = validateFeedback(category, note, address);
    if (refusal) {
      if (refusal.field === "note") {
        setNoteInvalid(true);
        noteRef.current?.focus();
      } else {
        setAddressInvalid(true);
        addressRef.current?.focus();
      }
      toast(refusal.message, "error");
      return;
    }
    setSending(true);
    const result = await sendFeedback(draft(), fullEnv());
    if (!mounted.current) return;
    if (result.ok) {
      setSentTo(address.trim());
      setSent(true);
      setNote("");
      setAddress("");
    } else {
      toast(sendFailedToast(result.reason), "error");
    }
    setSending(false);
  };

  const download = () => {
    const e = fullEnv();
    downloadText(reportFileName(e.now()), draftReportHtml(draft(), e), "text/html");
    toast("Feedback report downloaded. Send the file to Tolvane Traders.", "success");
    close();
  };

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(copyDetailsText(draft(), fullEnv()));
      toast("Copied. Paste it anywhere.", "success");
    } catch {
      toast("Clipboard unavailable. Use Download instead.", "error");
    }
  };

  const support = productSettings.supportAddress;
  return (
    <Modal open={open} onClose={close} width={460} title={sent ? "Feedback sent" : "Send feedback"}>
      {sent ? (
        <div className="vm-fb-sent">
          <p className="vm-fb-thanks">Sent to Tolvane Traders. Thank you.</p>
          <p className="vm-fb-followup">
            {sentTo !== ""
              ? `If this needs a follow-up, we will reply to ${sentTo}. Anything urgent: ${support}.`
              : `Anything urgent, or if you want a reply, email ${support}.`}
          </p>
          <div className="vm-fb-buttons">
            <button type="button" className="vm-dlg-button vm-dlg-primary" onClick={close}>
              Done
            </button>
          </div>
        </div>
      ) : (
        <div className="vm-fb-form">
          <div className="vm-fb-categories" role="group" aria-label="Category">
            {feedbackCategories.map((c) => (
              <button
                key={c}
                type="button"
                aria-pressed={c === category}
                className={cx("vm-fb-category", c === category && "vm-fb-category-on")}
                onClick={() => choose(c)}
              >
                {c}
              </button>
            ))}
          </div>

          <input
            ref={addressRef}
            type="email"
            aria-label="Reply email"
            aria-invalid={addressInvalid}
            className={cx("vm-fb-field", addressInvalid && "vm-fb-invalid")}
            placeholder={addressPlaceholder(category)}
            value={address}
            onChange={(e) => {
              const text = e.target.value;
              setAddress(text);
              if (addressInvalid && (text.trim() === "" || isValidReplyAddress(text))) setAddressInvalid(false);
            }}
          />
          {addressInvalid ? <p className="vm-fb-hint">{addressHint(category)}</p> : null}

          <textarea
            ref={noteRef}
            rows={4}
            aria-label="Note"
            aria-invalid={noteInvalid}
            className={cx("vm-fb-field vm-fb-note", noteInvalid && "vm-fb-invalid")}
            placeholder="What happened, what you expected, anything at all. Short is fine."
            value={note}
            onChange={(e) => {
              const text = e.target.value;
              setNote(text);
              if (noteInvalid && text.trim() !== "") setNoteInvalid(false);
            }}
          />
          {noteInvalid ? <p className="vm-fb-hint">Add a short description so we can act on it.</p> : null}

          <div className="vm-fb-ticks">
            <label className="vm-fb-tick">
              <input type="checkbox" checked={snapOn} onChange={(e) => setSnapOn(e.target.checked)} />
              Chart snapshot
            </label>
            <label className="vm-fb-tick">
              <input type="checkbox" checked={diagOn} onChange={(e) => setDiagOn(e.target.checked)} />
              Diagnostics
            </label>
          </div>

          {snapOn && snapshot ? (
            <div className="vm-fb-preview">
              <img src={snapshot} alt="Chart snapshot preview" />
            </div>
          ) : null}

          <div className="vm-fb-buttons">
            <button
              type="button"
              className="vm-dlg-button vm-dlg-primary"
              disabled={sending}
              onClick={() => void send()}
            >
              {sending ? "Sending..." : "Send to Tolvane Traders"}
            </button>
            <button type="button" className="vm-dlg-button" onClick={download}>
              Download report
            </button>
            <button type="button" className="vm-dlg-button" onClick={() => void copy()}>
              Copy details
            </button>
          </div>
          <p className="vm-fb-footnote">{reportFootnote(address.trim() !== "", diagOn, snapOn)}</p>
        </div>
      )}
    </Modal>
  );
}
