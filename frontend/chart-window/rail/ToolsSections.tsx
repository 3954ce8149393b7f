// The Tools tab's Drawings and Alerts sections: the drawing list with its rows,
// style folds and the measure row (every edit through the drawings store, so it
// is undone and stored like an edit on the chart), the alert sound and keep, price
// alerts and the reference events.

import { useState, useSyncExternalStore } from "react";
import type { PriceAlert } from "../../analytics/alerts";
import { toolLabel } from "../../chart/drawTools";
import { drawingEditorCaps } from "../../chart/drawings/editorCaps";
import type { TpoDrawing } from "../../chart/tpoDrawing";
import {
  alertKeepSeconds,
  alertSoundOptions,
  alertTone,
  playAlertSound,
  setAlertKeep,
  setAlertTone,
} from "../../feeds/alert-sounds";
import { formatPrice } from "../../market/format";
import { Switch } from "../../shell/ui/Switch";
import { Tooltip } from "../../shell/ui/Tooltip";
import { cx } from "../../shell/ui/cx";
import { pageNotifications } from "../alerts-engine";
import { ColorPicker } from "../canvas/ColorPicker";
import { FrameSlider } from "../canvas/FrameSlider";
import { DrawingStyleEditor, LabelPlacementEditor } from "../drawings/DrawingStyleEditor";
import type { ChartDrawingsStore } from "../drawings/drawings-store";
import type { RailContext } from "./railTabs";
import type { RailAlerts } from "./railTools";
import { Caption, ChoiceList, Note } from "./RailControls";
import {
  alertRowStatus,
  alertsRearmed,
  alertsWithEnabled,
  alertsWithout,
  bracketEventKinds,
  drawingRowText,
  hasTextField,
  hourMinute,
  keepChoices,
  offersClearAll,
  recentRefEvents,
  refAlertsEdited,
  refEventKinds,
} from "./toolsRules";

type Ctx = Pick<RailContext, "prefs" | "setPrefs" | "precision">;

function XButton({ tip, onClick }: { tip: string; onClick: () => void }) {
  return (
    <Tooltip text={tip}>
      <button type="button" className="vm-rail-x" aria-label={tip} onClick={onClick}>
        ×
      </button>
    </Tooltip>
  );
}

function DrawingRow({
  d,
  list,
  store,
  precision,
  folded,
  onFold,
}: {
  d: TpoDrawing;
  list: "level" | "chart";
  store: ChartDrawingsStore;
  precision: number;
  folded: boolean;
  onFold: () => void;
}) {
  const name = toolLabel(d.tool);
  const styled = drawingEditorCaps(d.tool).any;
  const hidden = d.hidden === true;
  return (
    <li className="vm-tools-drawing" data-drawing-row={d.id}>
      <div className={cx("vm-rail-row", hidden && "vm-tools-dim")}>
        <Switch checked={!hidden} onChange={() => store.toggleDrawingHidden(d.id)} ariaLabel="Show or hide drawing" />
        <ColorPicker value={d.color} title="Colour" label="Colour" onPick={(c) => store.recolorDrawing(d.id, c)} />
        {hasTextField(d) ? (
          <input
            className="vm-rail-input vm-rail-grow"
            value={d.text ?? ""}
            placeholder={name}
            title={list === "chart" ? `${name} · multi` : name}
            aria-label={name}
            onChange={(e) => store.updateDrawing(d.id, { text: e.target.value })}
          />
        ) : (
          <span className="vm-rail-grow vm-tools-name">{drawingRowText(d, list, precision)}</span>
        )}
        {styled ? (
          <Tooltip text="Style options">
            <button
              type="button"
              className="vm-rail-x"
              aria-label="Style options"
              aria-expanded={!folded}
              onClick={onFold}
            >
              {folded ? "▸" : "▾"}
            </button>
          </Tooltip>
        ) : null}
        <XButton tip="Remove" onClick={() => store.deleteDrawing(d.id)} />
      </div>
      {styled && !folded ? <DrawingStyleEditor drawing={d} onUpdate={(p) => store.updateDrawing(d.id, p)} /> : null}
    </li>
  );
}

export function DrawingsBody({ ctx, store }: { ctx: Ctx; store: ChartDrawingsStore }) {
  const { prefs, setPrefs, precision } = ctx;
  const state = useSyncExternalStore(store.subscribe, store.getState);
  // Style panels are open until the trader folds them: window state.
  const [folded, setFolded] = useState<ReadonlySet<string>>(() => new Set());
  const d = prefs.display;
  const setDisplay = (patch: Partial<typeof d>) => setPrefs({ display: { ...d, ...patch } });
  const rows = [
    ...state.level.map((x) => ({ d: x, list: "level" as const })),
    ...state.chart.map((x) => ({ d: x, list: "chart" as const })),
  ];
  const flip = (id: string) =>
    setFolded((s) => {
      const next = new Set(s);
      if (!next.delete(id)) next.add(id);
      return next;
    });
  return (
    <>
      <Switch
        checked={!prefs.hidePalette}
        onChange={(on) => setPrefs({ hidePalette: !on })}
        label="Show drawing toolbar"
        hint="The drawing toolbar sits in the top-left of the chart. Hide it to clear the corner for a left-docked cumulative profile; a small tab in the corner brings it back."
      />
      <Switch
        checked={d.drawTextFixed === true}
        onChange={(drawTextFixed) => setDisplay({ drawTextFixed })}
        label="Fixed size (ignore zoom)"
        ariaLabel="Fixed drawing label size"
      />
      <FrameSlider
        label="Label size"
        name="Drawing label size"
        min={8}
        max={48}
        step={1}
        value={d.drawTextSize ?? d.refTextSize ?? 12}
        onValue={(drawTextSize) => setDisplay({ drawTextSize })}
      />
      {rows.length === 0 ? (
        <Note>
          Pick a tool from the chart toolbar and draw on the chart. Drawings appear here to toggle, recolour, or remove.
        </Note>
      ) : (
        <ul className="vm-rail-list" aria-label="Drawings">
          {rows.map(({ d: x, list }) => (
            <DrawingRow
              key={`${list}:${x.id}`}
              d={x}
              list={list}
              store={store}
              precision={precision}
              folded={folded.has(x.id)}
              onFold={() => flip(x.id)}
            />
          ))}
        </ul>
      )}
      {offersClearAll(rows.length) ? (
        <button type="button" className="vm-button" onClick={() => store.clearDrawings()}>
          Clear all drawings
        </button>
      ) : null}
      <div className="vm-rail-row">
        <Switch
          checked={state.measure}
          onChange={(on) => {
            store.selectDrawTool(on ? "measure" : "cursor");
            if (!on) store.clearMeasure();
          }}
          ariaLabel="Measure tool"
        />
        <span className="vm-rail-grow">Measure (drag two prices for Δ / ticks / %)</span>
        <XButton
          tip="Clear / turn off measure"
          onClick={() => {
            store.clearMeasure();
            if (state.measure) store.selectDrawTool("cursor");
          }}
        />
      </div>
      <LabelPlacementEditor
        side={d.measureSide ?? "left"}
        place={d.measurePlace ?? "above"}
        onSide={(measureSide) => setDisplay({ measureSide })}
        onPlace={(measurePlace) => setDisplay({ measurePlace })}
        sideGroup="Measure readout side"
        placeGroup="Above or below the band"
      />
    </>
  );
}

function AlertRow({
  a,
  precision,
  alerts,
  lastPrice,
}: {
  a: PriceAlert;
  precision: number;
  alerts: RailAlerts;
  lastPrice: number | null;
}) {
  const price = formatPrice(a.price, precision);
  const status = alertRowStatus(a);
  return (
    <li className="vm-rail-row" data-alert-row={a.id}>
      <Switch
        checked={a.enabled}
        onChange={(on) => alerts.setAlerts(alertsWithEnabled(alerts.alerts, a.id, on))}
        ariaLabel={`Alert at ${price}`}
      />
      <span className="vm-tools-price">{price}</span>
      <span className="vm-rail-grow vm-rail-label" title={status.title}>
        {status.text}
      </span>
      {status.fired ? (
        <Tooltip text="Re-arm">
          <button
            type="button"
            className="vm-rail-x"
            aria-label="Re-arm"
            onClick={() => alerts.setAlerts(alertsRearmed(alerts.alerts, a.id, lastPrice))}
          >
            ↻
          </button>
        </Tooltip>
      ) : null}
      <XButton tip="Remove" onClick={() => alerts.setAlerts(alertsWithout(alerts.alerts, a.id))} />
    </li>
  );
}

function KindSwitches({
  kinds,
  cfg,
  onKind,
}: {
  kinds: readonly { kind: string; label: string }[];
  cfg: RailAlerts["refAlertCfg"];
  onKind: (kind: string, on: boolean) => void;
}) {
  return (
    <div className="vm-tools-kinds">
      {kinds.map((k) => (
        <Switch
          key={k.kind}
          checked={cfg.kinds[k.kind] === true}
          onChange={(on) => onKind(k.kind, on)}
          label={k.label}
          ariaLabel={`${k.label} events`}
        />
      ))}
    </div>
  );
}

export function AlertsBody({
  ctx,
  alerts,
  lastPrice,
}: {
  ctx: Ctx;
  alerts: RailAlerts | undefined;
  lastPrice: number | null;
}) {
  const [tone, setTone] = useState(alertTone);
  const [keep, setKeep] = useState(() => alertKeepSeconds());
  const cfg = alerts?.refAlertCfg;
  return (
    <>
      <div className="vm-rail-row">
        <ChoiceList
          label="Alert sound"
          caption="Alert sound"
          value={tone}
          options={alertSoundOptions().map((o) => ({ value: o.id, label: o.label }))}
          onChange={(id) => {
            setAlertTone(id);
            setTone(id);
          }}
        />
        <Tooltip text="Test">
          <button
            type="button"
            className="vm-rail-chip vm-tools-test"
            disabled={tone === "none"}
            onClick={() => void playAlertSound(tone)}
          >
            Test
          </button>
        </Tooltip>
      </div>
      <ChoiceList
        label="Keep alerts on screen"
        caption="Keep on screen"
        value={keep}
        options={keepChoices}
        onChange={(s) => {
          setAlertKeep(s);
          setKeep(s);
        }}
      />
      <Note>Price alerts stay until you close them.</Note>
      {alerts !== undefined && cfg !== undefined ? (
        <>
          <form
            className="vm-rail-row"
            onSubmit={(e) => {
              e.preventDefault();
              alerts.addAlertFromInput();
            }}
          >
            <input
              className="vm-rail-input vm-rail-grow"
              placeholder="Price"
              inputMode="decimal"
              aria-label="Alert price"
              value={alerts.alertPriceInput}
              onChange={(e) => alerts.setAlertPriceInput(e.target.value)}
            />
            <button type="submit" className="vm-button">
              Add
            </button>
          </form>
          <Note>
            Fires once when the live feed trades to the level (toast and sound), while Vellamont is open. Live data
            only.
          </Note>
          {alerts.alerts.length === 0 ? (
            <Note>No alerts set.</Note>
          ) : (
            <ul className="vm-rail-list" aria-label="Price alerts">
              {alerts.alerts.map((a) => (
                <AlertRow key={a.id} a={a} precision={ctx.precision} alerts={alerts} lastPrice={lastPrice} />
              ))}
            </ul>
          )}
          <Switch
            checked={cfg.enabled}
            onChange={(enabled) => {
              if (enabled && pageNotifications.permission() === "default")
                pageNotifications.request().catch(() => undefined);
              alerts.setRefAlertCfg(refAlertsEdited(cfg, { enabled }));
            }}
            label="Reference events"
            ariaLabel="Reference events"
          />
          <Note>
            Fires once when price first trades a reference the chart is generating (held levels included). Live data
            only.
          </Note>
          {cfg.enabled ? (
            <>
              <KindSwitches
                kinds={refEventKinds}
                cfg={cfg}
                onKind={(kind, on) => alerts.setRefAlertCfg(refAlertsEdited(cfg, { kind, on }))}
              />
              <Caption>Balance map</Caption>
              <KindSwitches
                kinds={bracketEventKinds}
                cfg={cfg}
                onKind={(kind, on) => alerts.setRefAlertCfg(refAlertsEdited(cfg, { kind, on }))}
              />
              <Note>
                Fires on the active balance area&apos;s edges, a look that turns back, and value accepting outside. Live
                data only.
              </Note>
            </>
          ) : null}
          {alerts.refEvents.length > 0 ? (
            <>
              <div className="vm-rail-row">
                <span className="vm-rail-grow">
                  <Caption>Recent</Caption>
                </span>
                <button type="button" className="vm-rail-chip" onClick={() => alerts.setRefEvents([])}>
                  Clear
                </button>
              </div>
              <ul className="vm-rail-list" aria-label="Recent reference events">
                {recentRefEvents(alerts.refEvents).map((e) => (
                  <li key={`${e.key}:${e.at}`} className="vm-rail-row">
                    <span className="vm-rail-grow">{e.label}</span>
                    <span className="vm-rail-label">{hourMinute(e.at)}</span>
                  </li>
                ))}
              </ul>
            </>
          ) : null}
        </>
      ) : null}
    </>
  );
}
