import { useState, type ReactNode } from "react";
import type { FeedId } from "../../feeds/feeds-record";
import type { FeedConnState, FeedLight, FeedPresence } from "../../feeds/presence";
import { Icon } from "../icons/Icon";
import { productSettings } from "../../core/productSettings";
import { Switch } from "../ui/Switch";
import { cx } from "../ui/cx";
import { DatabentoKeyEntry } from "./DatabentoKeyEntry";
import { EndpointField } from "./EndpointField";
import { feedTexts } from "./feed-texts";
import { connectedLine, ibFailureView, rowCase } from "./row-model";
import { useCopied } from "./use-copied";
import "../ui/kit.css";
import "./connections.css";

export interface ConnectionRowProps {
  feed: FeedId;
  phase: FeedLight;
  live: FeedConnState;
  presence: FeedPresence;
  desktop: boolean;
  /** `on` is absent while the user was never asked. */
  auto: { on?: boolean; onChange: (on: boolean) => void };
  nowMs: number;
  endpoint: string;
  underLine?: string | null;
  onConnect: () => void;
  onConnectWithKey: (key: string) => void;
  onDisconnect: () => void;
  onCancel: () => void;
  onCheckAgain: () => void;
  onEditKey: () => void;
  onRemoveKey?: () => void;
  onCancelKeyEdit: () => void;
  onSaveEndpoint?: (text: string) => void;
}

type DotTone = "gold" | "green" | "red";

function Line({ tone, children }: { tone: DotTone; children: ReactNode }) {
  return (
    <p className="vm-conn-line">
      <span className={`vm-conn-dot vm-conn-dot-${tone}`} aria-hidden="true" />
      <span>{children}</span>
    </p>
  );
}

/** One feed's connection: its light, its control, and what it needs from the user. */
export function ConnectionRow(props: ConnectionRowProps) {
  const { feed, phase, live, presence, desktop, auto, endpoint } = props;
  const texts = feedTexts[feed];
  const [keyText, setKeyText] = useState("");
  const [reportCopied, copyReport] = useCopied();
  const [addressCopied, copyAddress] = useCopied();
  const shown = rowCase(feed, phase, live, desktop);
  const under = props.underLine || texts.underLine;

  const cancelKeyEdit = () => {
    setKeyText("");
    props.onCancelKeyEdit();
  };
  const removeKey = () => {
    setKeyText("");
    props.onRemoveKey?.();
  };
  const keyEntry = (cancellable: boolean) => (
    <DatabentoKeyEntry
      keyText={keyText}
      setKeyText={setKeyText}
      onConnect={props.onConnectWithKey}
      onCancel={cancellable ? cancelKeyEdit : undefined}
    />
  );
  const keyLinks = (
    <p className="vm-conn-sub">
      {live.keySaved ? <span>Key saved on this computer</span> : null}
      {live.keySaved ? <span aria-hidden="true"> · </span> : null}
      <button type="button" className="vm-conn-link" onClick={props.onEditKey}>
        Change key
      </button>
      {live.keySaved && props.onRemoveKey ? (
        <>
          <span aria-hidden="true"> · </span>
          <button type="button" className="vm-conn-link" onClick={removeKey}>
            Remove key
          </button>
        </>
      ) : null}
    </p>
  );
  const keyPart = live.keyEditing ? keyEntry(true) : keyLinks;
  const endpointField = props.onSaveEndpoint ? (
    <EndpointField endpoint={endpoint} onSave={props.onSaveEndpoint} />
  ) : null;
  const autoSwitch =
    auto.on === undefined ? null : (
      <div className="vm-conn-auto">
        <Switch checked={auto.on} onChange={auto.onChange} label="Connect when Vellamont opens" />
      </div>
    );
  const autoPart =
    auto.on === undefined ? (
      <div className="vm-conn-ask">
        <span>{`Connect to ${texts.name} automatically when Vellamont opens?`}</span>
        <button type="button" className="vm-action-secondary" onClick={() => auto.onChange(true)}>
          Yes
        </button>
        <button type="button" className="vm-action-secondary" onClick={() => auto.onChange(false)}>
          No
        </button>
      </div>
    ) : (
      autoSwitch
    );

  let control: ReactNode = null;
  let body: ReactNode = null;
  const button = (label: string, onClick: () => void, primary = false) => (
    <button type="button" className={primary ? "vm-action-primary" : "vm-action-secondary"} onClick={onClick}>
      {label}
    </button>
  );

  switch (shown) {
    case "desktop-only":
      body = <p className="vm-conn-sub">Available in the desktop app.</p>;
      break;
    case "connecting":
      control = button("Cancel", props.onCancel);
      body = (
        <Line tone="gold">
          {feed === "databento" ? "Checking your key with Databento..." : `Connecting to ${texts.name}...`}
        </Line>
      );
      break;
    case "on":
      control = button("Disconnect", props.onDisconnect);
      body = (
        <>
          <Line tone="green">{connectedLine(feed, live, presence)}</Line>
          {feed === "ib" ? endpointField : null}
          {feed === "databento" ? keyPart : null}
          {feed === "databento" && live.oldKeyStreaming && presence.databento && !live.keyEditing ? (
            <p className="vm-conn-note">
              New key saved. Live data still uses your old key until you press Disconnect, then Connect.
            </p>
          ) : null}
          {autoPart}
        </>
      );
      break;
    case "ib-failed": {
      control = button("Stop trying", props.onCancel);
      const view = ibFailureView(live, props.nowMs, productSettings.supportAddress);
      body = (
        <>
          <Line tone="red">
            <strong className="vm-conn-guide-title">{view.guide.title}.</strong>
          </Line>
          <ol className="vm-conn-steps">
            {view.steps.map((s, i) => (
              <li key={i}>{s}</li>
            ))}
          </ol>
          {view.address !== null ? (
            <p className="vm-conn-sub">
              This computer's network address: <code className="vm-conn-code">{view.address}</code>{" "}
              <button type="button" className="vm-conn-link" onClick={() => copyAddress(view.address!)}>
                {addressCopied ? "Copied" : "Copy address"}
              </button>
            </p>
          ) : null}
          {live.retrying ? <p className="vm-conn-sub">Trying again every 5 seconds.</p> : null}
          <div className="vm-conn-actions">
            <button type="button" className="vm-action-secondary" disabled={live.checking} onClick={props.onCheckAgain}>
              {live.checking ? "Checking..." : "Check again"}
            </button>
            <button type="button" className="vm-action-secondary" onClick={() => copyReport(view.report)}>
              {reportCopied ? "Copied" : "Copy report"}
            </button>
          </div>
          {endpointField}
          <p className="vm-conn-sub">
            Still stuck? Email the report to <a href={view.mailto}>{productSettings.supportAddress}</a>.
          </p>
          {autoSwitch}
        </>
      );
      break;
    }
    case "databento-failed":
      control = button("Connect", props.onConnect, true);
      body = (
        <>
          <Line tone="red">{live.error || "Could not connect."}</Line>
          {keyPart}
        </>
      );
      break;
    case "databento-key":
      body = (
        <>
          <p className="vm-conn-field-label">Your Databento API key</p>
          {keyEntry(live.keyEditing === true)}
          <p className="vm-conn-hint">{`Find it at ${productSettings.databentoSiteUrl} under API keys. It stays on this computer.`}</p>
        </>
      );
      break;
    case "rithmic":
      body = <p className="vm-conn-sub">{under}</p>;
      break;
    case "off":
      control = button("Connect", props.onConnect, true);
      body = (
        <>
          <p className="vm-conn-sub">{under}</p>
          {feed === "ib" ? endpointField : null}
          {feed === "databento" && live.keySaved && !props.underLine ? keyLinks : null}
        </>
      );
      break;
  }

  return (
    <div
      className={cx("vm-conn-row", phase === "failed" && "vm-conn-row-failed", phase === "on" && "vm-conn-row-on")}
      data-feed-row={feed}
      data-phase={phase}
    >
      <div className="vm-conn-head">
        <Icon name={texts.icon} size={16} />
        <span className="vm-conn-name">{texts.name}</span>
        <span className="vm-conn-badge">{texts.kind}</span>
        <span className="vm-conn-spacer" />
        {control}
      </div>
      <div className="vm-conn-body">{body}</div>
    </div>
  );
}
