// The rail's "Data" tab: where the chart's data comes from and how the local
// history is kept in check. Connections, CSV import, a fresh sample and the PNG
// export stand everywhere; the IB bar history, the tick downloads and the stored
// tick days need the desktop program.

import { useEffect, type ReactNode } from "react";
import { isDesktop } from "../../core/core";
import { csvHelpText } from "../../chart/chartDefaults";
import { storedHistoryLine } from "../../feeds/storedHistory";
import { equityIndexRoots, type IbContract } from "../../market/contracts";
import { openConnections } from "../../shell/connect/open-connections";
import { Icon } from "../../shell/icons/Icon";
import { Switch } from "../../shell/ui/Switch";
import { clearChoices, retentionChoices, type ClearChoiceId, type ClearScope } from "../../store/retention";
import type { ChartDataTools } from "../data/useChartData";
import { csvZoneChoices, importInstrumentChoices, warningLines } from "../data/csvImport";
import {
  backfillDaysOf,
  clearConfirmText,
  localHistoryLine,
  type IbHistory,
  type IbHistoryView,
} from "../data/ibHistory";
import type { RailContext } from "./railTabs";
import { ChoiceList, Note } from "./RailControls";
import { RailSection } from "./RailSection";
import { TickFillSection, type TickFillControls } from "./TickFillSection";
import { isSectionOpen, type RailFold } from "./railRules";
import "./dataTab.css";

/** What the Data tab needs of the chart beyond the rail's own context. */
export interface RailData {
  readonly tools: ChartDataTools;
  readonly history: IbHistory;
  readonly historyView: IbHistoryView;
  /** The chart's IB contract while it is valid. */
  readonly ibContract: IbContract | null;
  readonly ibLive: boolean;
  /** The Databento tick download, once the chart has tick feeds. */
  readonly tick?: TickFillControls;
  /** The Rithmic login block, shown here as well. */
  readonly rithmicBlock?: ReactNode;
  /** Changes when a tick feed connects or disconnects or a fill starts or ends: the stored days are read again. */
  readonly ticksKey?: string;
  /** A tick fill runs: the stored days are not read meanwhile. */
  readonly tickFillRunning?: boolean;
}

export const dataFolds = Object.freeze({
  data: { key: "Data", open: true },
  ib: { key: "IB", open: true },
  rithmic: { key: "Rithmic", open: true },
  databento: { key: "Databento", open: true },
  tickHistory: { key: "Tick history", open: true },
} satisfies Record<string, RailFold>);

const ageChoices = retentionChoices.map((c) => ({ value: c.id as ClearChoiceId, label: c.label }));
const tickAgeChoices = clearChoices.map((c) => ({ value: c.id, label: c.label }));

function DataSection({ prefs, setPrefs, dataset, data }: RailContext & { data: RailData }) {
  const { tools } = data;
  const warnings = warningLines(dataset.warnings);
  return (
    <RailSection title="Data" fold={dataFolds.data} prefs={prefs} setPrefs={setPrefs}>
      <button type="button" className="vm-button vm-data-connect" onClick={openConnections}>
        <Icon name="bank" size={14} />
        Connections...
      </button>
      <button type="button" className="vm-button" title={csvHelpText} onClick={tools.openCsvChooser}>
        <Icon name="download" size={14} />
        Import CSV…
      </button>
      <ChoiceList
        label="Import instrument"
        caption="Import as"
        value={tools.importInstrument}
        options={importInstrumentChoices}
        onChange={tools.setImportInstrument}
      />
      <ChoiceList
        label="CSV timestamp zone"
        caption="Timestamps are in"
        value={tools.csvZone}
        options={csvZoneChoices}
        onChange={tools.setCsvZone}
      />
      <Note>
        CSV imports bin at this instrument&apos;s tick. Sample and IB data set their own. Timestamps that carry their
        own zone are read as written.
      </Note>
      <div className="vm-rail-row">
        <button type="button" className="vm-button vm-rail-grow" onClick={tools.newSample}>
          <Icon name="refresh" size={14} />
          New sample
        </button>
        <button type="button" className="vm-button vm-rail-grow" onClick={tools.exportPng}>
          <Icon name="camera" size={14} />
          Export PNG
        </button>
      </div>
      {warnings.length > 0 ? (
        <div className="vm-data-warnings" role="status" aria-label="Data warnings">
          {warnings.map((w, i) => (
            <div key={i}>{w}</div>
          ))}
        </div>
      ) : null}
    </RailSection>
  );
}

/** One "Clear older than" row, or its confirmation while one is open for the scope. */
function ClearRow({
  scope,
  label,
  choices,
  history,
  view,
}: {
  scope: ClearScope;
  label: string;
  choices: readonly { value: ClearChoiceId; label: string }[];
  history: IbHistory;
  view: IbHistoryView;
}) {
  const reason = history.blockReason(scope);
  const shownReason = view.clearReasonScope === scope ? reason : null;
  const asked = view.clearReasonScope === scope;
  // A reason that went away is hidden for good; it shows again only when Clear is pressed.
  useEffect(() => {
    if (asked && reason === null) history.forgetClearReason();
  }, [asked, reason, history]);
  const confirm = view.clearConfirm?.scope === scope ? view.clearConfirm : null;
  if (confirm !== null) {
    return (
      <div className="vm-data-confirm" role="group" aria-label="Confirm clear">
        <p className="vm-rail-note vm-rail-strong">{clearConfirmText(confirm)}</p>
        <div className="vm-rail-row">
          <button type="button" className="vm-button vm-data-danger" onClick={() => void history.deleteStoredHistory()}>
            Delete
          </button>
          <button type="button" className="vm-button" onClick={history.cancelClear}>
            Cancel
          </button>
        </div>
      </div>
    );
  }
  return (
    <>
      <div className="vm-rail-row vm-data-clear-row">
        <ChoiceList
          label={label}
          caption={scope === "tick" ? "older than" : "Clear older than"}
          value={view.clearPresets[scope]}
          options={choices}
          onChange={(preset) => history.setClearPreset(scope, preset)}
        />
        <button
          type="button"
          className="vm-button vm-data-clear"
          data-blocked={reason !== null ? "" : undefined}
          onClick={() => void history.clearOlderHistory(scope)}
        >
          {view.clearBusy ? "Clearing..." : "Clear"}
        </button>
      </div>
      {shownReason !== null ? <p className="vm-rail-error">{shownReason}</p> : null}
    </>
  );
}

function IbSection(ctx: RailContext & { data: RailData }) {
  const { prefs, setPrefs, data } = ctx;
  const { history, historyView: view, ibContract } = data;
  const desktop = isDesktop();
  const root = ibContract?.symbol;
  const continuousOffered = desktop && root !== undefined && equityIndexRoots.includes(root);
  const line = desktop ? localHistoryLine(view.localHistory, view.unsavedBars) : null;
  const available = view.localHistory !== null && view.localHistory !== "unavailable";
  const backfill = view.backfill;
  return (
    <RailSection title="IB Gateway (bar data)" fold={dataFolds.ib} prefs={prefs} setPrefs={setPrefs}>
      {continuousOffered ? (
        <>
          <Switch
            checked={prefs.continuousRoots.includes(root)}
            onChange={(on) => void history.setContinuousRoot(root, on)}
            label="Continuous history"
          />
          <Note>
            Deep history shows each day from the contract that was front month then, spliced at CME roll Mondays at true
            prices. The roll seam reads as a normal gap. Live data and your notes stay on the connected contract.
          </Note>
        </>
      ) : null}
      {line !== null ? (
        <p className="vm-rail-note vm-rail-strong" data-history-line="">
          {line}
        </p>
      ) : null}
      {desktop && data.ibLive && available ? (
        backfill?.running ? (
          <div className="vm-rail-row">
            <p className="vm-rail-note vm-rail-grow" data-backfill-status="">
              {backfill.text}
            </p>
            <button type="button" className="vm-button" onClick={history.stopBackfill}>
              Stop
            </button>
          </div>
        ) : (
          <>
            <div className="vm-rail-row">
              <input
                className="vm-rail-input vm-data-days"
                aria-label="Backfill target days"
                inputMode="numeric"
                value={view.backfillDays}
                onChange={(e) => history.setBackfillDays(e.target.value)}
              />
              <span className="vm-rail-label">days</span>
              <button
                type="button"
                className="vm-button vm-rail-grow"
                onClick={() => void history.runIbBackfill(backfillDaysOf(view.backfillDays))}
              >
                Backfill history
              </button>
            </div>
            {backfill !== null ? (
              <p
                className={backfill.text.startsWith("Backfill error") ? "vm-rail-error" : "vm-rail-note"}
                data-backfill-status=""
              >
                {backfill.text}
              </p>
            ) : null}
            <Note>
              Pulls older days into local history, one day every 12 seconds (IB pacing). Progress shows here and the run
              stops on request. Best run outside market hours.
            </Note>
          </>
        )
      ) : null}
      {desktop && view.cacheOpen === true ? (
        <>
          <div className="vm-rail-caption">1-minute history</div>
          <ClearRow scope="bars" label="Clear history age" choices={ageChoices} history={history} view={view} />
          <Note>
            Deletes cached IB bar data older than the chosen age, for every contract, then compacts the database file.
            Tick history, notes, levels, plans, and journal entries are never touched. IB can re-serve recent history,
            but expired contracts older than about two years cannot be re-downloaded.
          </Note>
          <div className="vm-rail-caption">Daily history</div>
          <ClearRow scope="daily" label="Clear daily history age" choices={ageChoices} history={history} view={view} />
          <Note>
            A symbol&apos;s whole daily history is well under a megabyte, so deleting it frees almost no space.
          </Note>
        </>
      ) : null}
      <Note>
        On bar data, per-price volume is an estimate: each minute&apos;s volume total is spread across the prices that
        minute touched. Prices, ranges, and TPO letters are exact.
      </Note>
      <Note>Historic data stays stored but is not used if you switch data providers.</Note>
    </RailSection>
  );
}

function TickHistorySection({ prefs, setPrefs, data }: RailContext & { data: RailData }) {
  const { history, historyView: view } = data;
  const open = isSectionOpen(prefs.openSections, dataFolds.tickHistory);
  // Read whenever the section is unfolded, and again while open when a fill starts
  // or ends or the tick connection changes; an answer after it folded is dropped.
  const { ticksKey, tickFillRunning } = data;
  useEffect(() => {
    if (!open || tickFillRunning === true) return;
    void history.refreshStoredTicks();
    return () => history.dropStoredTicksRead();
  }, [open, history, ticksKey, tickFillRunning]);
  const list = view.storedTicks;
  const roots = Array.isArray(list) ? list : [];
  const tickerChoices = [{ value: "", label: "All tickers" }, ...roots.map((r) => ({ value: r.root, label: r.root }))];
  return (
    <RailSection title="Tick history" fold={dataFolds.tickHistory} prefs={prefs} setPrefs={setPrefs}>
      {list === undefined ? (
        <Note>Reading stored days...</Note>
      ) : list === null ? (
        <Note>Local history is unavailable on this machine, so no tick days can be stored.</Note>
      ) : list.length === 0 ? (
        <Note>Nothing stored yet. Connect Databento or Rithmic to start building it.</Note>
      ) : (
        <ul className="vm-rail-list" aria-label="Stored tick days">
          {list.map((r) => (
            <li key={r.root} className="vm-rail-note vm-rail-strong">
              {storedHistoryLine(r)}
            </li>
          ))}
        </ul>
      )}
      <Note>Stored tick days are shared. Databento and Rithmic both read and add to them; IB does not use them.</Note>
      {Array.isArray(list) ? (
        <>
          <ChoiceList
            label="Clear tick history ticker"
            caption="Clear historical data for"
            value={history.tickRootShown()}
            options={tickerChoices}
            onChange={history.setTickRoot}
          />
          <ClearRow
            scope="tick"
            label="Clear tick history age"
            choices={tickAgeChoices}
            history={history}
            view={view}
          />
          <Note>
            Deletes stored tick days older than the chosen age, for the chosen ticker or all of them, then compacts the
            database file. IB bar data, notes, levels, plans, and journal entries are never touched. Deleted days
            download again on the next fill, and Databento bills them again.
          </Note>
        </>
      ) : null}
    </RailSection>
  );
}

export function DataTab(ctx: RailContext) {
  const data = ctx.data;
  const desktop = isDesktop();
  const history = data?.history;
  useEffect(() => {
    if (desktop && history !== undefined) void history.probeCache();
  }, [desktop, history]);
  if (data === undefined) return null;
  return (
    <>
      <DataSection {...ctx} data={data} />
      <IbSection {...ctx} data={data} />
      {desktop && data.tick !== undefined ? (
        <RailSection title="Databento (tick data)" fold={dataFolds.databento} prefs={ctx.prefs} setPrefs={ctx.setPrefs}>
          <TickFillSection tick={data.tick} />
        </RailSection>
      ) : null}
      {desktop && data.rithmicBlock !== undefined ? (
        <RailSection title="Rithmic (tick data)" fold={dataFolds.rithmic} prefs={ctx.prefs} setPrefs={ctx.setPrefs}>
          {data.rithmicBlock}
        </RailSection>
      ) : null}
      {desktop ? <TickHistorySection {...ctx} data={data} /> : null}
    </>
  );
}
