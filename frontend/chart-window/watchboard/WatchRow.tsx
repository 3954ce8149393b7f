import { formatPrice } from "../../market/format";
import { cx, Tooltip } from "../../shell/ui";
import { watchChangeText, watchStatusText, type WatchRowData } from "./watchList";
import "./watchboard.css";

export interface WatchRowProps {
  sym: string;
  /** Shown instead of the symbol when given. */
  label?: string;
  row: WatchRowData;
  /** The chart's price decimals. */
  precision: number;
  isActive: boolean;
  onPick?: (sym: string) => void;
  onRemove?: (sym: string) => void;
}

const VALUE_TIP = "Where price sits against yesterday's value area and range.";
const DAY_TYPE_TIP = "The day type developing so far, read the same way as the Read tab.";

function Pill({ text, tone, tip }: { text: string; tone: string; tip: string }) {
  return (
    <Tooltip text={tip}>
      <span className={cx("vm-watch-pill", `vm-watch-tone-${tone}`)}>{text}</span>
    </Tooltip>
  );
}

/** One symbol of the watchboard: its button, price and change, and the pills of its glance. */
export function WatchRow({ sym, label, row, precision, isActive, onPick, onRemove }: WatchRowProps) {
  const { glance } = row;
  const change = watchChangeText(glance, precision);
  return (
    <div className={cx("vm-watch-row", isActive && "vm-watch-row-active")} role="listitem" aria-label={sym}>
      <button
        type="button"
        className="vm-watch-sym"
        title={isActive ? "On the chart now" : `Load ${sym} on the chart`}
        onClick={isActive ? undefined : () => onPick?.(sym)}
      >
        {label || sym}
      </button>
      {glance.last !== null ? (
        <span className="vm-watch-price">
          <span className="vm-watch-last">{formatPrice(glance.last, precision)}</span>
          {change !== null && (
            <span className={glance.changeAbs! >= 0 ? "vm-watch-up" : "vm-watch-down"}>{change}</span>
          )}
        </span>
      ) : (
        <span className="vm-watch-status">{watchStatusText(row.status)}</span>
      )}
      <span className="vm-watch-pills">
        {glance.valuePos && <Pill text={glance.valuePos.text} tone={glance.valuePos.tone} tip={VALUE_TIP} />}
        {glance.dayType && <Pill text={glance.dayType.text} tone="neutral" tip={DAY_TYPE_TIP} />}
        {glance.chips.map((chip) => (
          <Pill key={chip.id} text={chip.text} tone={chip.tone} tip={chip.tip} />
        ))}
        {row.status === "error" && row.error && <span className="vm-watch-error">{row.error}</span>}
      </span>
      {!isActive && (
        <button
          type="button"
          className="vm-watch-remove"
          aria-label={`Remove ${sym} from the watchlist`}
          onClick={() => onRemove?.(sym)}
        >
          ×
        </button>
      )}
    </div>
  );
}
