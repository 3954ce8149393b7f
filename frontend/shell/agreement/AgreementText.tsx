import { useEffect, useState } from "react";
import { loadNotices, type Notices } from "../notices";
import { agreementBlocks, type AgreementBlock } from "./agreement-text";
import { NoticesView } from "./NoticesView";
import "./agreement.css";

function Block({ block }: { block: AgreementBlock }) {
  const plain = block.spans.map((s) => s.text).join("");
  if (block.kind === "h1") return <h3 className="vm-agreement-h3">{plain}</h3>;
  if (block.kind === "h2") return <h4 className="vm-agreement-h4">{plain}</h4>;
  return (
    <p className="vm-agreement-p">
      {block.spans.map((s, i) => (s.bold ? <strong key={i}>{s.text}</strong> : <span key={i}>{s.text}</span>))}
    </p>
  );
}

function LoadedNotices() {
  const [notices, setNotices] = useState<Notices | null>(null);
  const [failed, setFailed] = useState(false);
  useEffect(() => {
    let live = true;
    loadNotices().then(
      (n) => live && setNotices(n),
      () => live && setFailed(true),
    );
    return () => {
      live = false;
    };
  }, []);
  if (failed) return <p className="vm-agreement-p">The notices could not be loaded.</p>;
  if (!notices) return <p className="vm-agreement-p">Loading notices...</p>;
  return <NoticesView notices={notices} />;
}

/** The agreement, with the third-party notices one press away. */
export function AgreementText() {
  const [notices, setNotices] = useState(false);
  if (notices) {
    return (
      <div className="vm-agreement-text">
        <button type="button" className="vm-agreement-link" onClick={() => setNotices(false)}>
          Back to the agreement
        </button>
        <LoadedNotices />
      </div>
    );
  }
  return (
    <div className="vm-agreement-text">
      {agreementBlocks.map((b, i) => (
        <Block key={i} block={b} />
      ))}
      <div>
        <button type="button" className="vm-agreement-link" onClick={() => setNotices(true)}>
          Third-party notices
        </button>
      </div>
    </div>
  );
}
