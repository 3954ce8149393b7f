import { memo, type ReactNode } from "react";
import { SectionLabel } from "./FoldSection";
import "./tabs.css";

/** A small heading over one value. */
export function LabeledValue({ label, value }: { label: ReactNode; value: ReactNode }) {
  return (
    <div className="nest-labeled">
      <SectionLabel>{label}</SectionLabel>
      <div className="nest-labeled-value">{value}</div>
    </div>
  );
}

/** One key/value line; consecutive rows are ruled apart, the last is not. */
export const KeyValueRow = memo(function KeyValueRow({ k, v }: { k: ReactNode; v: ReactNode }) {
  return (
    <div className="nest-kv">
      <span className="nest-kv-k">{k}</span>
      <span className="nest-kv-v">{v}</span>
    </div>
  );
});
