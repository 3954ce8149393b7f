#include "shell/smoke.h"

#include <cairo.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>

#include "lib/call_text.h"
#include "rithmic_live/stored_login.h"
#include "shell/page_script.h"
#include "shell/shell_app.h"
#include "shell/stall_watch.h"

namespace vm {

using nlohmann::json;

namespace {

// A hang guard: the whole first run (dialogs, update offer, two windows, live
// feeds, the grid, an IB backfill step paced at 12 s) on a loaded two-core
// machine stays well inside it. Longer in a sanitizer build, whose native side
// runs several times slower (tests/shell/CMakeLists.txt).
#ifndef VM_CHECK_LIMIT_S
#define VM_CHECK_LIMIT_S 180
#endif
constexpr guint kOverallLimitMs = VM_CHECK_LIMIT_S * 1000;
// The bench mode's frames take longer on a loaded machine.
constexpr guint kBenchLimitMs = 900000;
constexpr const char* kForeignLabel = "foreign-check";
// The chart window the menu opens after the grid window (chart-2): it has no ticker.
constexpr const char* kEmptyLabel = "chart-3";

// Page-side helpers of the checks: a bridge call that answers the parsed
// reply, and the state an audio context reaches without a click.
constexpr const char* kAudioState =
    "const audioState = async () => { const ac = new AudioContext();"
    " const state = await Promise.race([ac.resume().then(() => ac.state),"
    " new Promise((r) => setTimeout(() => r(ac.state), 700))]); ac.close(); return state; };";
constexpr const char* kCall =
    "const call = (cmd, args) => window.webkit.messageHandlers.vmcore.postMessage({cmd, args}).then(JSON.parse);";

// Epoch milliseconds at which this process started: its start in clock ticks since
// boot (/proc/self/stat) set against the time since boot now. Now when unknown.
double process_start_epoch_ms() {
  double now_ms = static_cast<double>(g_get_real_time()) / 1000.0;
  std::ifstream stat("/proc/self/stat");
  std::string line;
  std::getline(stat, line);
  auto close = line.rfind(')');
  if (close == std::string::npos) return now_ms;
  std::istringstream rest(line.substr(close + 1));
  std::string field;
  for (int i = 3; i <= 22 && rest >> field; ++i) {
  }
  struct timespec boot {};
  long ticks = sysconf(_SC_CLK_TCK);
  if (field.empty() || ticks <= 0 || clock_gettime(CLOCK_BOOTTIME, &boot) != 0) return now_ms;
  double started_after_boot_ms = std::stod(field) * 1000.0 / static_cast<double>(ticks);
  double boot_now_ms = static_cast<double>(boot.tv_sec) * 1000.0 + static_cast<double>(boot.tv_nsec) / 1e6;
  return now_ms - (boot_now_ms - started_after_boot_ms);
}

// Waits in the page for the first chart's canvas to be painted with profiles and the
// chart font, then reads its pixels: how many differ from the theme's black background,
// how many colours they use, and when the page first painted a chart.
constexpr const char* kReadChartScript =
    "const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));"
    "let c = null;"
    // A hang guard, not a speed goal: a loaded machine may take several seconds.
    "for (const until = Date.now() + 30000; Date.now() < until; ) {"
    "  c = document.querySelector('[data-testid=tpo-canvas]');"
    "  if (c && c.width > 0 && window.__vmChecks && window.__vmChecks.firstChartPaintMs()) break;"
    "  await frame();"
    "}"
    "if (!c || !window.__vmChecks) return JSON.stringify({error: 'no chart canvas'});"
    "const firstPaintMs = window.__vmChecks.firstChartPaintMs();"
    "await document.fonts.ready; await frame(); await frame();"
    "const {width, height} = c;"
    "const d = c.getContext('2d').getImageData(0, 0, width, height).data;"
    "let painted = 0; const colours = new Set();"
    "for (let i = 0; i < d.length; i += 4) {"
    "  if (d[i] || d[i + 1] || d[i + 2]) {"
    "    painted++;"
    "    if (colours.size < 1000) colours.add((d[i] << 16) | (d[i + 1] << 8) | d[i + 2]);"
    "  }"
    "}"
    "return JSON.stringify({width, height, painted, colours: colours.size, firstPaintMs,"
    " pageStartMs: performance.timeOrigin, timings: window.__vmChecks.chartTimings()});";

// Frames the newest day of the first chart (or, with 0, none again) and waits for the paint.
std::string frame_day_script(int back) {
  return "window.__vmChecks.frameChartDay(" + std::to_string(back) +
         ");"
         "for (let i = 0; i < 3; i++) await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));"
         "return JSON.stringify({framed: " +
         std::to_string(back) + "});";
}

// Zooms the first chart by six synthesised wheel events about a point of its canvas,
// pans it by a drag, then rests the pointer on it: answers whether each changed the
// picture, whether the wheel kept the page from scrolling, and the crosshair's price.
constexpr const char* kZoomChartScript =
    "const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));"
    "const c = document.querySelector('[data-testid=tpo-canvas]');"
    "if (!c) return JSON.stringify({error: 'no chart canvas'});"
    "const sig = () => { const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;"
    "  let h = 0; for (let i = 0; i < d.length; i += 12) h = (h * 31 + d[i] + 7 * d[i + 1] + 13 * d[i + 2]) >>> 0;"
    "  return h; };"
    "const r = c.getBoundingClientRect();"
    "const x = r.left + r.width * 0.6, y = r.top + r.height * 0.5;"
    "const before = sig(); let prevented = 0;"
    "for (let i = 0; i < 6; i++) {"
    "  const e = new WheelEvent('wheel', {clientX: x, clientY: y, deltaY: -120, bubbles: true, cancelable: true});"
    "  c.dispatchEvent(e); if (e.defaultPrevented) prevented++; await frame();"
    "}"
    "const zoomed = sig();"
    "const p = (type, dx, dy) => c.dispatchEvent(new PointerEvent(type, {clientX: x + dx, clientY: y + dy,"
    "  pointerId: 1, button: 0, buttons: type === 'pointerup' ? 0 : 1, isPrimary: true, bubbles: true}));"
    "p('pointerdown', 0, 0);"
    "for (let i = 1; i <= 10; i++) { p('pointermove', -8 * i, -3 * i); await frame(); }"
    "p('pointerup', -80, -30); await frame();"
    "const panned = sig();"
    "p('pointermove', -140, 40); await frame(); await frame();"
    "const tag = document.querySelector('[data-testid=tpo-crosshair]');"
    "return JSON.stringify({zoomed: zoomed !== before, panned: panned !== zoomed, prevented,"
    " crosshair: tag ? tag.dataset.price : null});";

// A fresh profile made ready for the bench mode's starts: the agreement accepted,
// the connect screen and the tour skipped, as the walk does, then the painted sample.
constexpr const char* kBenchSetupScript =
    "const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));"
    "for (let i = 0; i < 200 && !window.__vmChecks; i++) await new Promise((r) => setTimeout(r, 50));"
    "for (let i = 0; i < 600 && !document.querySelector('input[type=checkbox]'); i++) await frame();"
    "document.querySelector('input[type=checkbox]').click(); await frame();"
    "[...document.querySelectorAll('button')].find((b) => b.textContent === 'I agree').click();"
    "const skip = () => [...document.querySelectorAll('button')]"
    "  .find((b) => b.textContent === 'Skip, look around with sample data');"
    "for (let i = 0; i < 600 && !skip(); i++) await frame();"
    "skip().click();"
    "for (let i = 0; i < 600 && !(window.__vmChecks.firstChartPaintMs && window.__vmChecks.firstChartPaintMs()); i++)"
    "  await frame();"
    // The tour is skipped for good, as a returning user has it: its backdrop blur over the
    // whole window would be redone on every paint of the page under it.
    "for (let i = 0; i < 300 && !document.querySelector('.vm-tour-card'); i++) await frame();"
    "const tourSkip = [...document.querySelectorAll('.vm-tour-card button')].find((b) => b.textContent === 'Skip');"
    "if (tourSkip) tourSkip.click();"
    "for (let i = 0; i < 100 && document.querySelector('.vm-tour'); i++) await frame();"
    "return JSON.stringify({painted: !!window.__vmChecks.firstChartPaintMs(), tour: "
    "!!document.querySelector('.vm-tour'),"
    " toured: localStorage.getItem('tp:toured')});";

// What the bench mode's frame scripts share, in the page: the animation frame, the
// counting of what an input asks of the canvases (the 2D context's methods wrapped on
// the prototype for the frames, put back after; parts of the timed canvas can be left
// out), an input timed from just before it to the timed canvas read back after its
// paint with the frame's split, the paints in the idle frames after a gesture, and
// the statistics of the inputs, and a short text changed to the next animation frame.
// `frameBench(main, paints, derives, onCall, paintInHandler)` times the canvas whose
// context is `main`: `paints()` and `derives()` answer how many paints and pipeline
// runs were made and their durations (oldest first); `onCall`, when given, hears
// every wrapped call after it ran; with `paintInHandler` the paints are part of the
// input's handler, and the work counts them once.
constexpr const char* kBenchTimingScript = R"JS(
const raf = () => new Promise((r) => requestAnimationFrame(r));
const proto = CanvasRenderingContext2D.prototype;
const wrapped = ['drawImage', 'fillText', 'fillRect', 'clearRect', 'stroke', 'fill', 'getImageData'];
const real = Object.fromEntries(wrapped.map((m) => [m, proto[m]]));
const frameBench = (main, paints, derives, onCall = null, paintInHandler = false) => {
  let tally = null;
  const leaveOut = new Set();
  for (const m of wrapped)
    proto[m] = function (...a) {
      const onMain = this === main;
      if (tally !== null) {
        const t = onMain ? tally.main : tally.layers;
        t[m] = (t[m] || 0) + 1;
        if (m === 'drawImage' && onMain) tally.copiedPx += a.length === 9 ? a[7] * a[8] : a.length === 5 ? a[3] * a[4] : a[0].width * a[0].height;
      }
      const out = onMain && leaveOut.has(m) ? undefined : real[m].apply(this, a);
      if (onCall !== null) onCall(this);
      return out;
    };
  const readBack = () => real.getImageData.call(main, 0, 0, 1, 1);
  const timed = async (act) => {
    const before = paints().count;
    const derivedBefore = derives().count;
    tally = {main: {}, layers: {}, copiedPx: 0};
    const counted = tally;
    const wall0 = Date.now();
    const t0 = performance.now();
    act();
    const handler = performance.now() - t0;
    let frameAt = t0;
    for (let i = 0; i < 30 && paints().count === before; i++) frameAt = await raf();
    const t1 = performance.now();
    readBack();
    const end = performance.now();
    tally = null;
    const p = paints();
    const n = p.count - before;
    const paint = n > 0 ? p.ms.slice(p.ms.length - n).reduce((a, b) => a + b, 0) : 0;
    const d = derives();
    const nd = d.count - derivedBefore;
    const derive = nd > 0 ? d.ms.slice(d.ms.length - nd).reduce((a, b) => a + b, 0) : 0;
    // The input to the start of the (last) paint, on the wall clock the paints are noted with.
    const toPaint = n > 0 && p.lastAt !== null ? p.lastAt - wall0 - p.ms[p.ms.length - 1] : null;
    const e = {frame: end - t0, work: handler + derive + (paintInHandler ? 0 : paint) + (end - t1), paints: n, wait: frameAt - t0, toPaint,
      handler, paint, derive, read: end - t1, tasks: null, toNextFrame: null, counts: counted};
    // After the read: the tasks queued by then (React's rendering of the overlays after
    // the paint) end when a message posted now arrives, and the engine shows the frame
    // before the next animation frame starts. Neither waits: the next input goes on.
    const probe = new MessageChannel();
    probe.port1.onmessage = () => { e.tasks = performance.now() - end; probe.port1.close(); };
    probe.port2.postMessage(0);
    requestAnimationFrame((ts) => { e.toNextFrame = ts - end; });
    return e;
  };
  const after = async (frames) => {
    const before = paints().count;
    for (let i = 0; i < frames; i++) await raf();
    const p = paints();
    const n = p.count - before;
    return n > 0 ? p.ms.slice(p.ms.length - n) : [];
  };
  const restore = () => { for (const m of wrapped) proto[m] = real[m]; };
  return {timed, after, leaveOut, restore};
};
const q = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const at = (f) => s.length === 0 ? null : s[Math.min(s.length - 1, Math.max(0, Math.ceil(f * s.length) - 1))];
  // Which input was the slowest (0 = the first of the list): a first step's cost shows apart.
  const maxAt = xs.length === 0 ? null : xs.indexOf(Math.max(...xs));
  return {n: s.length, p50: at(0.5), p99: at(0.99), max: at(1), maxAt};
};
// The medians of each part of the inputs' frames, and of what they asked of the canvases.
const parts = ['wait', 'toPaint', 'handler', 'derive', 'paint', 'read', 'tasks', 'toNextFrame'];
const median = (xs) => q(xs.filter((x) => typeof x === 'number')).p50;
const split = (list) => {
  const out = Object.fromEntries(parts.map((k) => [k, median(list.map((e) => e[k]))]));
  const counts = {main: {}, layers: {}};
  for (const side of ['main', 'layers'])
    for (const m of wrapped) counts[side][m] = median(list.map((e) => e.counts[side][m] || 0));
  counts.copiedPx = median(list.map((e) => e.counts.copiedPx));
  return {...out, frame: median(list.map((e) => e.frame)), counts};
};
// The three slowest inputs by work, each with its parts and what it asked of the
// canvases: whether a slow one did more, or the same calls took longer.
const slowest = (list) => list.map((e, i) => ({i, e})).sort((a, b) => b.e.work - a.e.work).slice(0, 3)
  .map(({i, e}) => ({input: i, ...Object.fromEntries(['work', ...parts].map((k) => [k, e[k]])),
    copies: e.counts.main.drawImage || 0, copiedPx: e.counts.copiedPx,
    text: (e.counts.main.fillText || 0) + (e.counts.layers.fillText || 0)}));
const of = (list) => ({frame: q(list.map((e) => e.frame)), work: q(list.map((e) => e.work)),
  unpainted: list.filter((e) => e.paints === 0).length, split: split(list), slowest: slowest(list)});
// The engine's own cost of showing a changed page, as the bare page times it: a short
// text (`mark`, in a corner) changed in an animation frame, to the next animation frame (twelve times).
const changeTimes = async (mark) => {
  const out = [];
  for (let i = 0; i < 12; i++) { await raf(); mark.textContent = String(i); const t = performance.now(); await raf(); out.push(performance.now() - t); }
  return out;
};
const cornerMark = () => {
  const mark = document.createElement('div');
  mark.style.cssText = 'position:fixed;left:0;top:0;font-size:10px;z-index:99;pointer-events:none';
  document.body.appendChild(mark);
  return mark;
};
// Runs `act` with nothing of the page shown but the elements given, and shows it again after.
const onlyShown = async (els, act) => {
  const shown = document.body.style.visibility;
  document.body.style.visibility = 'hidden';
  for (const el of els) el.style.visibility = 'visible';
  try {
    return await act();
  } finally {
    document.body.style.visibility = shown;
    for (const el of els) el.style.visibility = '';
  }
};
)JS";

// The bench mode's frames of the real chart window, in the page: wheel steps (in
// and out about a point), drag moves and live minutes added to the sample, one
// input per frame, and the paints in the frames after each gesture (the layers
// painted again at rest). Each input is timed from just before it to the canvas
// read back after the chart's paint ("frame", which includes waiting for the
// animation frame), and as the work the page did for it: the input's handler, the
// chart pipeline's runs and paints as they time themselves and the read-back ("work").
// Each frame is split into its parts as well (the wait for the frame, the paint, the
// read-back, the tasks after it and the time to the next frame), with what it asked
// of the canvases; drag passes with parts of the page left out, and the cost of a
// small change to the page with parts of it hidden, tell what each part costs.
constexpr const char* kBenchFramesScript = R"JS(
const checks = window.__vmChecks;
const c = document.querySelector('[data-testid=tpo-canvas]');
if (!c || !checks || !checks.chartPaints || !checks.chartDerives || !checks.chartLiveStep) return JSON.stringify({error: 'no chart or no bench hooks'});
// Frames are timed on the chart as a returning user sees it, with nothing laid over it.
if (document.querySelector('.vm-tour')) return JSON.stringify({error: 'the tour shows over the chart'});
await document.fonts.ready;
// The animation frames' pace while nothing happens (the engine's frame clock).
const gaps = [];
for (let i = 0, last = await raf(); i < 60; i++) { const t = await raf(); gaps.push(t - last); last = t; }
const main = c.getContext('2d');
// What the chart's canvas and the canvases of its layers are asked to do, counted per
// input, and parts of the chart's own canvas left out for the passes that measure them apart.
const {timed, after, leaveOut, restore} = frameBench(main, checks.chartPaints, checks.chartDerives);
const r = c.getBoundingClientRect();
const x = r.left + r.width * 0.6, y = r.top + r.height * 0.5;
const wheel = [], drag = [], live = [], rest = [];
for (let round = 0; round < 3; round++) {
  for (let i = 0; i < 16; i++) {
    const deltaY = i < 8 ? -120 : 120;
    wheel.push(await timed(() => c.dispatchEvent(new WheelEvent('wheel', {clientX: x, clientY: y, deltaY, bubbles: true, cancelable: true}))));
  }
  rest.push(...(await after(40)));
}
const pointer = (type, dx) => c.dispatchEvent(new PointerEvent(type, {clientX: x + dx, clientY: y, pointerId: 1,
  button: 0, buttons: type === 'pointerup' ? 0 : 1, isPrimary: true, bubbles: true}));
for (let round = 0; round < 3; round++) {
  pointer('pointerdown', 0);
  for (let i = 1; i <= 40; i++) {
    const dx = 6 * (i % 20 < 10 ? i % 10 : 10 - (i % 10));
    drag.push(await timed(() => pointer('pointermove', dx)));
  }
  pointer('pointerup', 0);
  rest.push(...(await after(20)));
}
for (let i = 0; i < 30; i++) live.push(await timed(() => checks.chartLiveStep()));
// Live minutes again at the pace the feeds send their batches (one every 250 ms). Given
// one a frame, as above, a minute costs the page more than a frame, so what it leaves
// after its paint waits behind the next minute and "tasks after" holds the queue of
// the minutes before; at the feeds' pace it is one minute's own. Then the same pace with
// nothing of the page shown but the chart's canvas: what the rest of the page costs the
// engine after a minute.
const feedPaceMs = 250;
const pacedLive = async (into) => {
  for (let i = 0; i < 30; i++) {
    into.push(await timed(() => checks.chartLiveStep()));
    await new Promise((r) => setTimeout(r, feedPaceMs));
  }
};
const livePaced = [], livePacedCanvasOnly = [];
await pacedLive(livePaced);
await onlyShown([c], () => pacedLive(livePacedCanvasOnly));
// Drag moves again with parts left out, each pass once: the chart's copies of its layers
// and its text on the canvas (calls skipped, the layers kept), then the SVG layers over
// the canvas (pointer, drawings) hidden. What a pass saves is what the part costs.
const dragPass = async (into) => {
  pointer('pointerdown', 0);
  for (let i = 1; i <= 40; i++) into.push(await timed(() => pointer('pointermove', 6 * (i % 20 < 10 ? i % 10 : 10 - (i % 10)))));
  pointer('pointerup', 0);
  await after(20);
};
const dragBare = [], dragNoSvg = [], dragAgain = [];
await dragPass(dragAgain);
leaveOut.add('drawImage'); leaveOut.add('fillText');
await dragPass(dragBare);
leaveOut.clear();
const svgs = [...c.parentElement.querySelectorAll(':scope > svg')];
for (const el of svgs) el.style.display = 'none';
await dragPass(dragNoSvg);
for (const el of svgs) el.style.display = '';
restore();
await raf(); await raf();
// The engine's own cost of showing a changed page (changeTimes).
const mark = cornerMark();
const changeToFrame = () => changeTimes(mark);
const change = await changeToFrame();
// The same with the SVG layers over the chart hidden, then with nothing of the page shown
// but the chart's canvas and the text: what the rest of the page costs the engine's frame.
for (const el of svgs) el.style.display = 'none';
const changeNoSvg = await changeToFrame();
const changeCanvasOnly = await onlyShown([c, mark], changeToFrame);
for (const el of svgs) el.style.display = '';
// Then the page's parts hidden one level at a time: at each ancestor of the chart's
// canvas, its other children (what the chart is laid out beside) hidden, from the
// canvas's own siblings out to the body's. Where the change costs less, the part
// hidden there is what the engine's frame spends on.
const byLevel = [];
for (let el = c, level = 0; el.parentElement && el !== document.body; el = el.parentElement, level++) {
  const others = [...el.parentElement.children].filter((x) => x !== el && x !== mark && x.tagName !== 'SCRIPT');
  if (others.length === 0) continue;
  const before = others.map((x) => x.style.visibility);
  for (const x of others) x.style.visibility = 'hidden';
  const ms = (await changeToFrame()).sort((a, b) => a - b)[5];
  others.forEach((x, i) => { x.style.visibility = before[i]; });
  byLevel.push({level, ms, hidden: others.map((x) => x.tagName.toLowerCase() + (typeof x.className === 'string' && x.className ? '.' + x.className.split(' ')[0] : '')).slice(0, 6)});
}
mark.remove();
return JSON.stringify({wheel: of(wheel), drag: of(drag), live: of(live), livePaced: of(livePaced), rest: q(rest), idleFrameMs: q(gaps),
  passes: {drag: split(dragAgain), withoutCopiesAndText: split(dragBare), withoutSvgLayers: split(dragNoSvg), svgLayers: svgs.length,
    livePaced: split(livePaced), livePacedCanvasOnly: split(livePacedCanvasOnly)},
  changeToFrameMs: q(change), changeWithoutSvgLayersMs: q(changeNoSvg), changeCanvasOnlyMs: q(changeCanvasOnly),
  changeHiddenByLevel: byLevel,
  window: [innerWidth, innerHeight], dpr: devicePixelRatio, canvas: [c.width, c.height], userAgent: navigator.userAgent});
)JS";

// The grid case of the bench mode (VELLAMONT_SMOKE_BENCH_GRID=1), after the chart's:
// the menu's "New Grid Tab" as a user opens it, on the minutes the bench's profile
// stored for the grid's roots (no feed connected, so the grid reads what is stored);
// the first cell set, through its header as a user sets it, to one-minute candles
// with VWAP, EMA, EMA, volume and RSI; then wheel steps and drag moves over that
// cell, one per animation frame (each given at the start of a frame), timed as the
// chart's are. The cell paints in the input's handler (no frame waited for: "wait" is
// 0 and "frame" is the handler and the read), so a paint here is one task's drawing calls on the page's
// canvases, timed from the first to the last (fillRect, clearRect, drawImage,
// fillText, stroke, fill): "paint" is that span, inside "handler". "Rest" is the
// paint of the cell's rest timer after each gesture (its layers painted again in
// full). The grid tab is closed again after, with the tab in front before it
// selected, so the next start opens as before.
constexpr const char* kBenchGridScript = R"JS(
const checks = window.__vmChecks;
const wait = (ms) => new Promise((r) => setTimeout(r, ms));
if (!checks || !checks.gridLayout || !checks.gridCells) return JSON.stringify({error: 'no grid hooks'});
const tabBefore = [...document.querySelectorAll('.vm-tab-list [role=tab]')].findIndex((t) => t.getAttribute('aria-selected') === 'true');
window.__vmCore.dispatch('vm-menu', 'new-grid-tab');
// Hang guards, not speed goals.
for (let i = 0; i < 100 && !checks.gridLayout(); i++) await wait(100);
if (!checks.gridLayout()) return JSON.stringify({error: 'no grid in front'});
const region = () => [...document.querySelectorAll('[aria-label="Grid of time charts"]')].find((r) => r.dataset.active === 'true');
for (let i = 0; i < 100 && !(region() && region().querySelector('.vm-grid-cell')); i++) await wait(100);
const cell = region()?.querySelector('.vm-grid-cell');
if (!cell) return JSON.stringify({error: 'the grid has no cells'});
const select = cell.querySelector('select[aria-label=Timeframe]');
const choose = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set;
choose.call(select, '1m');
select.dispatchEvent(new Event('change', {bubbles: true}));
await raf(); await raf();
const menuButton = () => cell.querySelector('.vm-im-button');
for (const name of ['VWAP', 'EMA', 'EMA', 'Volume', 'RSI']) {
  if (!document.querySelector('[role=dialog][aria-label=Indicators]')) { menuButton().click(); await raf(); await raf(); }
  // An indicator with settings opens them once added: back to the list.
  const backButton = document.querySelector('[role=dialog][aria-label=Indicators] button[aria-label=Back]');
  if (backButton) { backButton.click(); await raf(); await raf(); }
  const panel = document.querySelector('[role=dialog][aria-label=Indicators]');
  const add = panel && [...panel.querySelectorAll('.vm-im-add')].find((b) => b.querySelector('.vm-im-name')?.textContent === name);
  if (!add) return JSON.stringify({error: 'no indicator ' + name + ' to add'});
  add.click(); await raf(); await raf();
}
if (document.querySelector('[role=dialog][aria-label=Indicators]')) menuButton().click();
await raf(); await raf();
// The cell has its minutes once its picture stops changing.
const look = () => checks.gridCells()[0];
let last = null, steady = 0;
for (const until = Date.now() + 60000; Date.now() < until && steady < 5; ) {
  await wait(200);
  const now = look();
  steady = now && now.signature !== null && last && now.signature === last.signature ? steady + 1 : 0;
  last = now;
}
const layout = checks.gridLayout().layout;
const shown = layout.cells[0];
const series = cell.querySelector('canvas[data-layer=series]');
const top = cell.querySelector('canvas[data-layer=crosshair]');
if (!series || !top || series.width === 0) return JSON.stringify({error: 'the grid cell has no painted canvas'});
await document.fonts.ready;
// A paint is the drawing calls of one task: the first opens it, and it closes at the
// task's end (a microtask queued by the first call runs once the paint's code returns).
const noted = {count: 0, ms: [], lastAt: null};
let open = false, firstAt = 0;
const onCall = () => {
  const t = performance.now();
  if (!open) {
    open = true; firstAt = t; noted.count++; noted.ms.push(0);
    queueMicrotask(() => { open = false; });
  }
  noted.ms[noted.ms.length - 1] = t - firstAt;
  noted.lastAt = Date.now();
};
const paints = () => ({count: noted.count, ms: [...noted.ms], lastAt: noted.lastAt});
const noDerives = () => ({count: 0, ms: []});
const {timed, restore} = frameBench(series.getContext('2d'), paints, noDerives, onCall, true);
// The rest timer's paint (140 ms after a gesture's last input) timed as it runs.
const restMs = 140;
const rest = [];
const plainTimeout = window.setTimeout;
window.setTimeout = function (fn, ms, ...a) {
  if (ms !== restMs || typeof fn !== 'function') return plainTimeout.call(window, fn, ms, ...a);
  return plainTimeout.call(window, () => { const t = performance.now(); fn(); real.getImageData.call(series.getContext('2d'), 0, 0, 1, 1); rest.push(performance.now() - t); }, ms);
};
const idle = async (frames) => { for (let i = 0; i < frames; i++) await raf(); };
const r = top.getBoundingClientRect();
const x = r.left + r.width * 0.6, y = r.top + r.height * 0.4;
const wheel = [], drag = [];
for (let round = 0; round < 3; round++) {
  for (let i = 0; i < 16; i++) {
    const deltaY = i < 8 ? -120 : 120;
    await raf();
    wheel.push(await timed(() => top.dispatchEvent(new WheelEvent('wheel', {clientX: x, clientY: y, deltaY, bubbles: true, cancelable: true}))));
  }
  await idle(40);
}
const pointer = (type, dx) => top.dispatchEvent(new PointerEvent(type, {clientX: x + dx, clientY: y, pointerId: 1,
  button: 0, buttons: type === 'pointerup' ? 0 : 1, isPrimary: true, bubbles: true}));
// A drag's release paints the layers drawn scaled again at once: a rest of its own.
const dragPass = async (into) => {
  pointer('pointerdown', 0);
  for (let i = 1; i <= 40; i++) {
    await raf();
    into.push(await timed(() => pointer('pointermove', 6 * (i % 20 < 10 ? i % 10 : 10 - (i % 10)))));
  }
  await raf();
  const before = noted.count, t = performance.now();
  pointer('pointerup', 0);
  real.getImageData.call(series.getContext('2d'), 0, 0, 1, 1);
  if (noted.count > before) rest.push(performance.now() - t);
  await idle(20);
};
for (let round = 0; round < 3; round++) await dragPass(drag);
// Drag moves again with parts of the page hidden, each pass once: the grid's other
// cells, then everything but the timed cell's series canvas. What a pass saves (in
// the time to the next frame above all) is what the engine spends showing that part.
const others = [...region().querySelectorAll('.vm-grid-cell')].filter((x) => x !== cell);
const dragAgain = [], dragAlone = [], dragCanvasOnly = [];
await dragPass(dragAgain);
for (const x of others) x.style.visibility = 'hidden';
await dragPass(dragAlone);
await onlyShown([series], () => dragPass(dragCanvasOnly));
for (const x of others) x.style.visibility = '';
restore();
window.setTimeout = plainTimeout;
await raf(); await raf();
// A short text changed on the grid's page to the next frame, then with only the timed
// cell's series canvas and the text shown.
const mark = cornerMark();
const change = await changeTimes(mark);
const changeCanvasOnly = await onlyShown([series, mark], () => changeTimes(mark));
mark.remove();
const status = look()?.status ?? '';
// Closed again, and the tab in front before it selected.
const close = document.querySelector('button[aria-label^="Close Grid"]');
if (close) close.click();
for (let i = 0; i < 50 && document.querySelector('[data-tab-kind=grid]'); i++) await wait(50);
const back = document.querySelectorAll('.vm-tab-list [role=tab]')[tabBefore];
if (back) back.click();
await raf(); await raf();
return JSON.stringify({wheel: of(wheel), drag: of(drag), rest: q(rest),
  passes: {drag: split(dragAgain), otherCellsHidden: split(dragAlone), seriesCanvasOnly: split(dragCanvasOnly)},
  changeToFrameMs: q(change), changeCanvasOnlyMs: q(changeCanvasOnly),
  cell: {symbol: shown.symbol, timeframe: shown.timeframe, type: shown.type, indicators: shown.indicators.map((i) => i.type), status},
  closed: !document.querySelector('[data-tab-kind=grid]'),
  dpr: devicePixelRatio, canvas: [series.width, series.height]});
)JS";

// The bench's profile, when the grid case runs: minutes for the grid's first four
// roots stored as a feed following the rolls would have (about 86 days of every
// minute, the 124,200 of the grid benches' cell), ending now.
constexpr const char* kBenchGridSeedScript =
    "const seeded = await window.__vmChecks.seedGridMinutes({ES: 5300, NQ: 18500, YM: 40000, RTY: 2100}, 124200);"
    "return JSON.stringify({seeded});";

// The CPUs this process may run on, as the kernel lists them ("0-1").
std::string allowed_cpus() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Cpus_allowed_list:", 0) == 0) {
      auto from = line.find_first_not_of(" \t", 18);
      return from == std::string::npos ? std::string() : line.substr(from);
    }
  return {};
}

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

struct SmokeCheck {
  StallWatch stall_;
  ShellApp* app = nullptr;
  std::filesystem::path dir;
  /**
   * "walk" (a fresh profile, every check), "startup" (a second start, timed to the
   * first chart), "picker" (another fresh profile whose first chart is picked on the
   * connect screen, and a second window picked from the menu), "restore" (that
   * profile started again: the window comes back), "bench-setup" (a fresh profile
   * made ready for the bench) or "bench" (a start timed to the first chart, then the
   * chart's frames timed).
   */
  std::string mode = "walk";
  double started_ms = 0;
  json report = json::object();
  bool main_loaded = false;
  bool started = false;
  bool done = false;

  void finish(int code, const std::string& error = {}) {
    if (done) return;
    done = true;
    if (!error.empty()) report["error"] = error;
    report["ok"] = code == 0;
    std::ofstream(dir / (mode == "walk" ? std::string("report.json") : mode + ".json")) << report.dump(2) << "\n";
    std::cerr << "smoke check " << (code == 0 ? "passed" : "failed: " + error) << "\n";
    app->request_exit(code);
  }

  // Evaluates a script in a window and hands its JSON-text result on.
  void eval(const std::string& label, const std::string& script, std::function<void(json)> then) {
    ShellWindow* w = app->find_window(label);
    if (!w) return finish(2, "window " + label + " is missing");
    run_page_script(w->view, script, nullptr, [this, then = std::move(then)](Result<json> r) {
      if (!r) return finish(2, "script failed: " + r.error());
      then(std::move(*r));
    });
  }

  // Saves the page as <name>.png (the window label when no name is given).
  void snapshot(const std::string& label, std::function<void()> then, const std::string& name = {}) {
    ShellWindow* w = app->find_window(label);
    if (!w) return finish(2, "window " + label + " is missing");
    struct Ctx {
      SmokeCheck* self;
      std::string label;
      std::function<void()> then;
    };
    auto* ctx = new Ctx{this, name.empty() ? label : name, std::move(then)};
    webkit_web_view_get_snapshot(
        w->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Ctx> c(static_cast<Ctx*>(data));
          GError* error = nullptr;
          cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
          if (!surface) {
            std::string msg = error ? error->message : "snapshot failed";
            if (error) g_error_free(error);
            return c->self->finish(2, "snapshot failed: " + msg);
          }
          auto file = c->self->dir / (c->label + ".png");
          cairo_surface_write_to_png(surface, file.c_str());
          cairo_surface_destroy(surface);
          c->self->report["screenshots"].push_back(file.filename().string());
          c->then();
        },
        ctx);
  }

  // The whole window as the screen shows it, menu bar included: <name>-window.png.
  void window_shot(const std::string& label, const std::string& name = {}) {
    ShellWindow* w = app->find_window(label);
    if (!w || !w->window) return;
    GdkWindow* gw = gtk_widget_get_window(w->window);
    if (!gw) return;
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gw, 0, 0, gdk_window_get_width(gw), gdk_window_get_height(gw));
    if (!shot) return;
    auto file = dir / ((name.empty() ? label : name) + "-window.png");
    if (gdk_pixbuf_save(shot, file.c_str(), "png", nullptr, nullptr))
      report["screenshots"].push_back(file.filename().string());
    g_object_unref(shot);
  }

  // The page as WebKit renders it, then the whole window once the screen has caught up.
  void shots(const std::string& label, const std::string& name, std::function<void()> then) {
    snapshot(
        label,
        [this, label, name, then = std::move(then)]() mutable {
          struct Later {
            SmokeCheck* self;
            std::string label, name;
            std::function<void()> then;
          };
          g_timeout_add(
              300,
              [](gpointer data) -> gboolean {
                std::unique_ptr<Later> l(static_cast<Later*>(data));
                l->self->window_shot(l->label, l->name);
                l->then();
                return G_SOURCE_REMOVE;
              },
              new Later{this, label, name, std::move(then)});
        },
        name);
  }

  void maybe_start() {
    if (started || !main_loaded) return;
    started = true;
    if (mode == "startup" || mode == "bench") return check_startup();
    if (mode == "picker") return check_picker_agreement();
    if (mode == "restore") return check_restore();
    if (mode == "bench-setup") {
      return eval("main", kBenchSetupScript, [this](json r) {
        report["setup"] = r;
        if (!r.is_object() || !r.value("painted", false)) return finish(1, "the sample chart was not painted");
        if (r.value("tour", true) || r.value("toured", json()) != "1")
          return finish(1, "the tour was not skipped for good");
        if (!bench_grid()) return finish(0);
        eval("main", kBenchGridSeedScript, [this](json s) {
          report["gridSeeded"] = s;
          if (!s.is_object() || !s["seeded"].is_object() || s["seeded"].size() != 4)
            return finish(1, "the grid's minutes were not stored in the cache");
          finish(0);
        });
      });
    }
    // Give React a moment to render the first screen.
    g_timeout_add(
        800,
        [](gpointer data) -> gboolean {
          static_cast<SmokeCheck*>(data)->check_main();
          return G_SOURCE_REMOVE;
        },
        this);
  }

  // A fresh profile opens on the agreement; the page's check hooks answer through the bridge.
  void check_main() {
    eval("main",
         "for (let i = 0; i < 100 && !window.__vmChecks; i++) await new Promise((r) => setTimeout(r, 50));"
         "if (!window.__vmChecks) return JSON.stringify({error: 'the page has no check hooks'});"
         "const answer = await window.__vmChecks.ping();"
         "const heading = [...document.querySelectorAll('h2')].map((e) => e.textContent);"
         "return JSON.stringify({answer, label: (window.__VM_WINDOW__||{}).label||null,"
         " agreement: heading.includes('Welcome aboard Vellamont'),"
         " tabs: document.querySelectorAll('[role=tabpanel][data-tab-kind]').length})",
         [this](json r) {
           report["main"] = r;
           if (!r.is_object()) return finish(1, "the main page did not report its first screen");
           if (r.value("answer", json()) != "TolvaneProfile core online")
             return finish(1, "the main page did not get the core's ping answer");
           if (!r.value("agreement", false) || r.value("tabs", 1) != 0)
             return finish(1, "a fresh profile did not open on the agreement");
           // Only the page: under Xvfb a capture of the X window shows the agreement blank (even
           // seconds later), while WebKit's own snapshot shows it as drawn.
           snapshot(
               "main", [this] { accept_agreement(); }, "agreement");
         });
  }

  // Ticking the box and pressing "I agree" stores the acceptance and lets the page on.
  void accept_agreement() {
    eval("main",
         "const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));"
         "document.querySelector('input[type=checkbox]').click(); await frame();"
         "[...document.querySelectorAll('button')].find((b) => b.textContent === 'I agree').click();"
         "for (let i = 0; i < 100 && document.querySelector('.vm-agreement-area'); i++) await frame();"
         "return JSON.stringify({accepted: JSON.parse(localStorage.getItem('tp:eula2')||'null')})",
         [this](json r) {
           report["accepted"] = r;
           if (!r.is_object()) return finish(1, "the page did not report the acceptance");
           json stored = r["accepted"].is_object() ? r["accepted"].value("data", json()) : json();
           if (!stored.is_object() || stored.value("v", std::string()) != "1.0")
             return finish(1, "the acceptance was not stored");
           check_connect_screen();
         });
  }

  // A fresh profile has no feeds and no charts yet: the main window shows the connect
  // screen with its two feed rows and the sample-data link, and no chart behind it.
  void check_connect_screen() {
    eval("main",
         "const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));"
         "const screen = () => document.querySelector('[data-testid=connect-screen]');"
         "for (let i = 0; i < 300 && !(screen() && screen().querySelectorAll('[data-feed-row]').length === 2); i++)"
         "  await frame();"
         "await new Promise((r) => setTimeout(r, 300));"
         "const s = screen();"
         "return JSON.stringify({title: s ? (s.querySelector('h1')||{}).textContent||null : null,"
         " rows: s ? [...s.querySelectorAll('[data-feed-row]')].map((e) => [e.dataset.feedRow, e.dataset.phase]) : [],"
         " skip: !!s && [...s.querySelectorAll('button')].some((b) => b.textContent === 'Skip, look around with sample "
         "data'),"
         " tabs: document.querySelectorAll('[role=tabpanel][data-tab-kind]').length})",
         [this](json r) {
           report["connect"] = r;
           if (!r.is_object() || r.value("title", json()) != "Connect your market data")
             return finish(1, "a fresh profile did not show the connect screen after the agreement");
           if (r["rows"] != json::array({json::array({"ib", "off"}), json::array({"databento", "off"})}))
             return finish(1, "the connect screen does not show the IB and Databento rows, both off");
           if (!r.value("skip", false)) return finish(1, "the connect screen has no sample-data link");
           if (r.value("tabs", 1) != 0) return finish(1, "charts were created behind the connect screen");
           shots("main", "connect-screen", [this] { skip_to_charts(); });
         });
  }

  // "Skip, look around with sample data" marks the user onboarded and opens the tabs
  // shell on its first chart.
  void skip_to_charts() {
    eval("main",
         "const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));"
         "[...document.querySelectorAll('button')].find((b) => b.textContent === 'Skip, look around with sample data')"
         "  .click();"
         "for (let i = 0; i < 100 && !document.querySelector('[role=tabpanel][data-tab-kind]'); i++) await frame();"
         "const panels = [...document.querySelectorAll('[role=tabpanel][data-tab-kind]')];"
         "return JSON.stringify({panels: panels.map((p) => [p.dataset.tabKind, p.getAttribute('aria-label')]),"
         " chart: (document.querySelector('[data-chart-label]')||{dataset:{}}).dataset.chartLabel||null,"
         " feeds: JSON.parse(localStorage.getItem('tp:feeds')||'null')})",
         [this](json r) {
           report["skipped"] = r;
           if (!r.is_object()) return finish(1, "the page did not report its tabs");
           const json& panels = r["panels"];
           bool one_chart = panels.is_array() && panels.size() == 1 && panels[0].is_array() && panels[0].size() == 2 &&
                            panels[0][0] == "chart";
           if (!one_chart) return finish(1, "skipping the connect screen did not open one chart tab");
           if (r.value("chart", std::string()) != "main") return finish(1, "the first chart is not the main chart");
           json feeds = r["feeds"].is_object() ? r["feeds"].value("data", json()) : json();
           if (!feeds.is_object() || feeds.value("onboarded", false) != true)
             return finish(1, "skipping did not mark the user onboarded");
           check_update_offer([this] { check_tour(); });
         });
  }

  // The program's own dialogs from the menu bar, each seen and closed with Escape:
  // About, What's New, Keyboard Shortcuts and Send Feedback.
  // The feedback dialog's chart snapshot: its preview is the painted chart (many colours).
  static constexpr const char* kSnapshotColours =
      "const img = found().querySelector('img[alt=\"Chart snapshot preview\"]');"
      "if (!img) return -1; await img.decode().catch(() => undefined);"
      "const c = document.createElement('canvas'); c.width = img.naturalWidth; c.height = img.naturalHeight;"
      "if (!c.width || !c.height) return 0;"
      "const g = c.getContext('2d'); g.drawImage(img, 0, 0);"
      "const px = g.getImageData(0, 0, c.width, c.height).data; const seen = new Set();"
      "for (let i = 0; i < px.length; i += 4 * 7) seen.add((px[i] << 16) | (px[i + 1] << 8) | px[i + 2]);"
      "return seen.size;";
  struct MenuDialog {
    const char* item;
    const char* selector;
    const char* shot;
    const char* probe;  // the body of an async function whose result the report keeps, or null
  };
  static constexpr MenuDialog kMenuDialogs[] = {
      {"About Vellamont", "[aria-label=\"About Vellamont\"]", "about", nullptr},
      {"What's New", "[role=dialog][aria-label=\"What's new\"]", "whats-new", nullptr},
      {"Keyboard Shortcuts", "[role=dialog][aria-label=\"Keyboard shortcuts\"]", "shortcuts-sheet", nullptr},
      {"Send Feedback\u2026", "[role=dialog][aria-label=\"Send feedback\"]", "feedback-dialog", kSnapshotColours},
  };

  void check_menu_dialogs(std::size_t next, std::function<void()> then) {
    if (next == std::size(kMenuDialogs)) return then();
    const MenuDialog& d = kMenuDialogs[next];
    const std::string find = std::string(
                                 "const frame = () => new Promise((r) => requestAnimationFrame(() => "
                                 "setTimeout(r, 0)));const found = () => document.querySelector(") +
                             json(d.selector).dump() + ");";
    click_menu_when_listening("main", d.item, 50, [this, next, d, find, then = std::move(then)]() mutable {
      eval("main",
           find +
               "for (let i = 0; i < 300 && !found(); i++) await frame();"
               "await frame(); await frame();" +
               (d.probe ? std::string("const probe = found() ? await (async () => {") + d.probe + "})() : null;"
                        : std::string("const probe = null;")) +
               "return JSON.stringify({shown: found() ? found().textContent.slice(0, 200) : null, probe});",
           [this, next, d, find, then = std::move(then)](json r) mutable {
             report["dialogs"][d.shot] = r;
             if (!r.is_object() || !r["shown"].is_string())
               return finish(1, std::string("the menu's ") + d.item + " opened nothing");
             if (d.probe == kSnapshotColours && (!r["probe"].is_number_integer() || r["probe"].get<int>() < 20))
               return finish(1, "the feedback dialog's chart snapshot does not show the painted chart");
             shots("main", std::string("program-") + d.shot, [this, next, d, find, then = std::move(then)]() mutable {
               eval("main",
                    find +
                        "window.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape', bubbles: true}));"
                        "for (let i = 0; i < 100 && found(); i++) await frame();"
                        "return JSON.stringify({closed: !found()});",
                    [this, next, d, then = std::move(then)](json c) mutable {
                      if (!c.is_object() || !c.value("closed", false))
                        return finish(1, std::string("Escape did not close what ") + d.item + " opened");
                      check_menu_dialogs(next + 1, std::move(then));
                    });
             });
           });
    });
  }

  // With the local update server (VELLAMONT_SMOKE_UPDATE names the version it
  // offers): the main chart's quiet check at start reaches it through the
  // updater facility and shows the offer; the page's own checkForUpdate gets
  // the same offer through the bridge; "Skip this update" stores the version,
  // so the later starts stay quiet. Nothing is installed.
  void check_update_offer(std::function<void()> then) {
    const char* offered = g_getenv("VELLAMONT_SMOKE_UPDATE");
    if (!offered || !*offered) return then();
    const std::string version = offered;
    eval("main",
         "const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));"
         "const dialog = () => document.querySelector('[role=dialog][aria-label=\"Update available\"]');"
         "for (let i = 0; i < 600 && !dialog(); i++) await frame();"
         "const d = dialog();"
         "const offer = await window.__vmChecks.checkForUpdate();"
         "return JSON.stringify({shown: d ? d.textContent : null, offer});",
         [this, version, then = std::move(then)](json r) mutable {
           report["update"] = r;
           if (!r.is_object() || !r["shown"].is_string())
             return finish(1, "the quiet update check at start showed no offer");
           if (r["shown"].get<std::string>().find("Vellamont " + version) == std::string::npos)
             return finish(1, "the update dialog does not show version " + version);
           if (!r["offer"].is_object() || r["offer"].value("version", std::string()) != version)
             return finish(1, "checkForUpdate through the bridge did not get the offer of the update server");
           shots("main", "update-available", [this, then = std::move(then)]() mutable {
             eval("main",
                  "const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));"
                  "const dialog = () => document.querySelector('[role=dialog][aria-label=\"Update available\"]');"
                  "[...dialog().querySelectorAll('button')].find((b) => b.textContent === 'Skip this update').click();"
                  "for (let i = 0; i < 100 && dialog(); i++) await frame();"
                  "return JSON.stringify({gone: !dialog(), skipped: JSON.parse(localStorage.getItem('tp:update-skip')"
                  " || 'null')});",
                  [this, then = std::move(then)](json s) mutable {
                    report["updateSkipped"] = s;
                    if (!s.is_object() || !s.value("gone", false)) return finish(1, "the update dialog did not close");
                    then();
                  });
           });
         });
  }

  // A fresh profile greets the user with the tour over the chart window, whose header
  // shows the sample's symbol pill and the session's statistics.
  void check_tour() {
    eval("main",
         "const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));"
         "for (let i = 0; i < 300 && !(document.querySelector('.vm-tour-card') &&"
         " document.querySelector('[data-header-stats]')); i++) await frame();"
         "await document.fonts.ready; await new Promise((r) => setTimeout(r, 300));"
         "const card = document.querySelector('.vm-tour-card');"
         "const pill = document.querySelector('.vm-symbol');"
         "return JSON.stringify({tour: card ? card.querySelector('.vm-tour-title').textContent : null,"
         " pill: pill ? pill.textContent : null, stats: !!document.querySelector('[data-header-stats]'),"
         " buttons: [...document.querySelectorAll('.vm-header-buttons button')].map((b) => "
         "b.getAttribute('aria-label'))})",
         [this](json r) {
           report["tour"] = r;
           if (!r.is_object() || r.value("tour", json()) != "Welcome to Vellamont")
             return finish(1, "a fresh profile did not show the tour's first step");
           if (r.value("pill", json()) != "ES (sample)")
             return finish(1, "the header's symbol pill does not read ES (sample)");
           if (!r.value("stats", false)) return finish(1, "the header shows no session statistics");
           shots("main", "chart-tour", [this] { skip_tour(); });
         });
  }

  // "Skip" ends the tour for good; the header then sits above the chart.
  void skip_tour() {
    eval("main",
         "const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));"
         "[...document.querySelectorAll('.vm-tour-card button')].find((b) => b.textContent === 'Skip').click();"
         "for (let i = 0; i < 100 && document.querySelector('.vm-tour'); i++) await frame();"
         "const header = document.querySelector('.vm-header').getBoundingClientRect();"
         "const area = document.querySelector('[data-chart-area]').getBoundingClientRect();"
         "return JSON.stringify({gone: !document.querySelector('.vm-tour'), toured: localStorage.getItem('tp:toured'),"
         " headerAbove: header.bottom <= area.top + 1 && area.height > header.height})",
         [this](json r) {
           report["tourSkipped"] = r;
           if (!r.is_object() || !r.value("gone", false) || r.value("toured", json()) != "1")
             return finish(1, "skipping the tour did not end it for good");
           if (!r.value("headerAbove", false)) return finish(1, "the header is not above the chart");
           check_menu_dialogs(0, [this] { shots("main", "charts-after-skip", [this] { check_chart(); }); });
         });
  }

  // Past the agreement the first chart shows the sample's TPO profiles: its canvas holds
  // painted pixels in many colours (letters, volume bars, value areas, axis, dates).
  void check_chart() {
    eval("main", kReadChartScript, [this](json r) {
      report["chart"] = r;
      if (!r.is_object() || r.contains("error")) return finish(1, "the chart canvas was not painted");
      int painted = r.value("painted", 0);
      int area = r.value("width", 0) * r.value("height", 0);
      if (area <= 0 || painted < area / 50 || r.value("colours", 0) < 20)
        return finish(1, "the chart canvas shows too little besides its background");
      // The whole sample as it opens, then the newest day framed, where the letters,
      // numbers and volume bars are large enough to read.
      shots("main", "chart-sample", [this] {
        eval("main", frame_day_script(1), [this](json) {
          shots("main", "chart-sample-today",
                [this] { eval("main", frame_day_script(0), [this](json) { check_chart_zoom(); }); });
        });
      });
    });
  }

  // The chart zooms by the wheel about the pointer, pans by a drag and shows the
  // crosshair with its price tag; the picture is saved zoomed in.
  void check_chart_zoom() {
    eval("main", kZoomChartScript, [this](json r) {
      report["chartZoom"] = r;
      if (!r.is_object() || r.contains("error")) return finish(1, "the chart canvas is missing for the zoom");
      if (!r.value("zoomed", false)) return finish(1, "the wheel did not zoom the chart");
      if (r.value("prevented", 0) != 6) return finish(1, "the wheel over the chart was left to scroll the page");
      if (!r.value("panned", false)) return finish(1, "a drag did not pan the chart");
      if (!r["crosshair"].is_string()) return finish(1, "the chart shows no crosshair under the pointer");
      shots("main", "chart-zoomed", [this] {
        walk_debrief([this] {
          walk_references([this] {
            walk_notes_pdf([this] {
              walk_brief_pdf(
                  [this] { click_menu_when_listening("main", "New Chart Tab", 50, [this] { check_two_tabs(); }); });
            });
          });
        });
      });
    });
  }

  // A second start with the agreement accepted: the time from the process's start to
  // the first painted chart, and the chart once more.
  void check_startup() {
    // A returning user who connects no feed at start sees the returning connect screen;
    // its link opens the charts, as a user would press it.
    eval(
        "main",
        "const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));"
        "const link = () => [...document.querySelectorAll('button')]"
        "  .find((b) => b.textContent === 'Open my charts without connecting');"
        "for (let i = 0; i < 600 && !document.querySelector('[data-testid=tpo-canvas]') && !link(); i++) await frame();"
        "const l = link(); if (l) l.click();"
        "return JSON.stringify({returningScreen: !!l})",
        [this](json r) {
          report["gate"] = r;
          read_startup_chart();
        });
  }

  void read_startup_chart() {
    eval("main", kReadChartScript, [this](json r) {
      report["chart"] = r;
      if (!r.is_object() || r.contains("error")) return finish(1, "the chart canvas was not painted");
      // The page answers null until a chart with profiles was painted.
      double first = r["firstPaintMs"].is_number() ? r["firstPaintMs"].get<double>() : 0.0;
      if (first <= 0)
        return shots("main", "startup-unpainted",
                     [this] { finish(1, "the page did not say when it painted the chart"); });
      report["firstChartMs"] = static_cast<long long>(first - started_ms + 0.5);
      // Where the time went: until the page began, and in the page until the paint.
      double page = r["pageStartMs"].is_number() ? r["pageStartMs"].get<double>() : 0.0;
      if (page > 0) {
        report["pageStartedMs"] = static_cast<long long>(page - started_ms + 0.5);
        report["pageToChartMs"] = static_cast<long long>(first - page + 0.5);
      }
      if (mode == "bench") return bench_frames();
      shots("main", "startup-chart", [this] { finish(0); });
    });
  }

  // The bench mode: the chart window's wheel, drag, live and rest frames, timed in the page.
  void bench_frames() {
    report["cpus"] = allowed_cpus();
    report["loadAverageBefore"] = load_average();
    eval("main", std::string(kBenchTimingScript) + kBenchFramesScript, [this](json r) {
      report["frames"] = r;
      report["loadAverageAfter"] = load_average();
      if (!r.is_object() || r.contains("error")) return finish(1, "the bench frames did not run");
      if (!bench_grid()) return finish(0);
      eval("main", std::string(kBenchTimingScript) + kBenchGridScript, [this](json g) {
        report["grid"] = g;
        report["loadAverageAfter"] = load_average();
        if (!g.is_object() || g.contains("error")) return finish(1, "the bench's grid frames did not run");
        if (!g.value("closed", false)) return finish(1, "the bench's grid tab did not close");
        finish(0);
      });
    });
  }

  // The bench mode's grid case, after the chart's frames (and its minutes stored by the setup).
  static bool bench_grid() {
    const char* grid = g_getenv("VELLAMONT_SMOKE_BENCH_GRID");
    return grid && std::string(grid) == "1";
  }

  // "New Chart Tab" from the menu reaches the active chart, which adds a tab: the strip shows.
  void check_two_tabs() {
    eval("main",
         "for (let i = 0; i < 100 && document.querySelectorAll('.vm-tab-list [role=tab]').length < 2; i++)"
         "  await new Promise((r) => setTimeout(r, 50));"
         "await new Promise((r) => setTimeout(r, 300));"
         "return JSON.stringify([...document.querySelectorAll('.vm-tab-list [role=tab]')].map((t) => "
         "t.getAttribute('aria-label')))",
         [this](json r) {
           report["tabs"] = r;
           if (!r.is_array() || r.size() != 2) return finish(1, "the menu's New Chart Tab did not add a tab");
           shots("main", "tabs-shell", [this] { select_first_tab(); });
         });
  }

  // The new tab has no ticker and shows the empty state; the first tab is chosen again,
  // so the timed second start opens on the painted sample (an empty chart paints none).
  void select_first_tab() {
    eval("main",
         "const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));"
         "const empty = !!document.querySelector('[role=tabpanel][data-tab-kind]:not([hidden]) [data-empty-chart]');"
         "document.querySelector('.vm-tab-list [role=tab]').click();"
         "for (let i = 0; i < 100 && document.querySelector('.vm-tab-list [role=tab]').getAttribute('aria-selected') "
         "!== 'true'; i++)"
         "  await frame();"
         "return JSON.stringify({empty, first: document.querySelector('.vm-tab-list "
         "[role=tab]').getAttribute('aria-selected')})",
         [this](json r) {
           report["tabsBack"] = r;
           if (!r.is_object() || !r.value("empty", false))
             return finish(1, "the new chart tab does not show the empty state");
           if (r.value("first", json()) != "true") return finish(1, "the first tab could not be chosen again");
           check_view_menu([this] { check_database(); });
         });
  }

  // View > Composite from the menu bar switches the chart in front, and the View
  // menu's marks follow it: Multi-day loses its mark only when the page syncs it
  // (a click toggles the clicked item alone). The window is saved with its menu
  // bar; View > Multi-day then puts the chart and the marks back.
  void check_view_menu(std::function<void()> then) {
    click_menu_when_listening("main", "Composite", 50, [this, then = std::move(then)]() mutable {
      front_chart_view("composite", [this, then = std::move(then)](json page) mutable {
        report["viewMenu"]["composite"] = page;
        wait_view_marks(true, page.value("rail", true), 50, [this, then = std::move(then)]() mutable {
          view_menu_shot("view-menu-open", [this, then = std::move(then)]() mutable {
            shots("main", "view-menu-composite", [this, then = std::move(then)]() mutable {
              click_menu_when_listening("main", "Multi-day", 50, [this, then = std::move(then)]() mutable {
                front_chart_view("multi", [this, then = std::move(then)](json page) mutable {
                  report["viewMenu"]["multi"] = page;
                  wait_view_marks(false, page.value("rail", true), 50, std::move(then));
                });
              });
            });
          });
        });
      });
    });
  }

  // The main window's menu bar with its View menu dropped down, as the screen shows
  // it (the menu is a window of its own, so the screen is read): <name>.png.
  void view_menu_shot(const std::string& name, std::function<void()> then) {
    ShellWindow* w = app->find_window("main");
    GtkWidget* bar = nullptr;
    GtkWidget* view = nullptr;
    GList* children = w ? gtk_container_get_children(GTK_CONTAINER(w->box)) : nullptr;
    for (GList* c = children; c && !bar; c = c->next)
      if (GTK_IS_MENU_BAR(c->data)) bar = GTK_WIDGET(c->data);
    g_list_free(children);
    GList* tops = bar ? gtk_container_get_children(GTK_CONTAINER(bar)) : nullptr;
    for (GList* t = tops; t && !view; t = t->next) {
      const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(t->data));
      if (label && std::string(label) == "View") view = GTK_WIDGET(t->data);
    }
    g_list_free(tops);
    if (!view) return finish(2, "the menu bar has no View menu");
    gtk_menu_shell_select_item(GTK_MENU_SHELL(bar), view);
    struct Later {
      SmokeCheck* self;
      GtkWidget* bar;
      GdkWindow* window;
      std::string name;
      std::function<void()> then;
    };
    g_timeout_add(
        400,
        [](gpointer data) -> gboolean {
          std::unique_ptr<Later> l(static_cast<Later*>(data));
          int x = 0, y = 0;
          gdk_window_get_origin(l->window, &x, &y);
          GdkPixbuf* shot = gdk_pixbuf_get_from_window(
              gdk_get_default_root_window(), x, y, gdk_window_get_width(l->window), gdk_window_get_height(l->window));
          if (shot) {
            auto file = l->self->dir / (l->name + ".png");
            if (gdk_pixbuf_save(shot, file.c_str(), "png", nullptr, nullptr))
              l->self->report["screenshots"].push_back(file.filename().string());
            g_object_unref(shot);
          }
          gtk_menu_shell_deactivate(GTK_MENU_SHELL(l->bar));
          // The window under the closed menu repaints before the next screenshot reads the screen.
          auto* then = new std::function<void()>(std::move(l->then));
          g_timeout_add(
              300,
              [](gpointer next) -> gboolean {
                std::unique_ptr<std::function<void()>> run(static_cast<std::function<void()>*>(next));
                (*run)();
                return G_SOURCE_REMOVE;
              },
              then);
          return G_SOURCE_REMOVE;
        },
        new Later{this, bar, gtk_widget_get_window(w->window), name, std::move(then)});
  }

  // Waits in the page for the visible tab's chart to show `view`; answers its view and rail.
  void front_chart_view(const std::string& view, std::function<void(json)> then) {
    eval(
        "main",
        "const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));"
        "const chart = () => document.querySelector('[role=tabpanel][data-tab-kind]:not([hidden]) [data-chart-label]');"
        "for (let i = 0; i < 300 && !(chart() && chart().dataset.view === " +
            json(view).dump() +
            "); i++) await frame();"
            "const c = chart();"
            "return JSON.stringify({view: c ? c.dataset.view : null,"
            " rail: !!document.querySelector('[role=tabpanel][data-tab-kind]:not([hidden]) .vm-rail')});",
        [this, view, then = std::move(then)](json r) mutable {
          if (!r.is_object() || r.value("view", json()) != view)
            return finish(1, "View > " + std::string(view == "composite" ? "Composite" : "Multi-day") +
                                 " did not switch the chart in front");
          then(std::move(r));
        });
  }

  // The check mark of a View menu item of the window's menu bar (null when there is none).
  static std::optional<bool> view_mark(ShellWindow& w, const std::string& text) {
    std::optional<bool> found;
    GList* children = gtk_container_get_children(GTK_CONTAINER(w.box));
    for (GList* c = children; c && !found; c = c->next) {
      if (!GTK_IS_MENU_BAR(c->data)) continue;
      GList* tops = gtk_container_get_children(GTK_CONTAINER(c->data));
      for (GList* t = tops; t && !found; t = t->next) {
        GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(t->data));
        if (!sub) continue;
        GList* items = gtk_container_get_children(GTK_CONTAINER(sub));
        for (GList* i = items; i && !found; i = i->next) {
          if (!GTK_IS_CHECK_MENU_ITEM(i->data)) continue;
          const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(i->data));
          if (label && text == label) found = gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(i->data)) != 0;
        }
        g_list_free(items);
      }
      g_list_free(tops);
    }
    g_list_free(children);
    return found;
  }

  // Waits (100 ms a try) for the marks of the page's sync: the view's item alone checked, Controls as the rail.
  void wait_view_marks(bool composite, bool rail, int tries, std::function<void()> then) {
    ShellWindow* w = app->find_window("main");
    if (!w) return finish(2, "window main is missing");
    auto multi = view_mark(*w, "Multi-day");
    auto comp = view_mark(*w, "Composite");
    auto controls = view_mark(*w, "Controls");
    if (!multi || !comp || !controls) return finish(1, "the View menu has no Multi-day, Composite or Controls mark");
    if (*multi == !composite && *comp == composite && *controls == rail) {
      report["viewMenu"][composite ? "compositeMarks" : "multiMarks"] = {
          {"multi", *multi}, {"composite", *comp}, {"controls", *controls}};
      return then();
    }
    if (tries <= 0) return finish(1, "the View menu's marks did not follow the chart in front");
    struct Retry {
      SmokeCheck* self;
      bool composite, rail;
      int tries;
      std::function<void()> then;
    };
    g_timeout_add(
        100,
        [](gpointer data) -> gboolean {
          std::unique_ptr<Retry> r(static_cast<Retry*>(data));
          r->self->wait_view_marks(r->composite, r->rail, r->tries - 1, std::move(r->then));
          return G_SOURCE_REMOVE;
        },
        new Retry{this, composite, rail, tries, std::move(then)});
  }

  // The page opens the cache database and reads its tables through the bridge;
  // any other database address is refused.
  void check_database() {
    eval("main",
         "const call = (cmd, args) => window.webkit.messageHandlers.vmcore.postMessage({cmd, args}).then(JSON.parse);"
         "const db = 'sqlite:vellamont-history.db';"
         "const load = await call('plugin:sql|load', {db});"
         "const tables = await call('plugin:sql|select', {db, values: [],"
         " query: \"SELECT name FROM sqlite_master WHERE type = 'table' AND name IN ('bars','day_summary','vap','meta')"
         " ORDER BY name\"});"
         "const other = await call('plugin:sql|load', {db: 'sqlite:/tmp/elsewhere.db'});"
         "return JSON.stringify({load, tables, other});",
         [this](json r) {
           report["database"] = r;
           std::vector<std::string> names;
           if (r.is_object() && r["tables"].value("ok", false))
             for (const auto& row : r["tables"]["value"]) names.push_back(row.value("name", std::string()));
           if (!r.is_object() || !r["load"].value("ok", false))
             return finish(1, "the page could not load the database");
           if (names != std::vector<std::string>{"bars", "day_summary", "meta", "vap"})
             return finish(1, "the cache tables are not all there");
           if (r["other"].value("ok", true)) return finish(1, "another database address was opened");
           check_cache_round_trip();
         });
  }

  // The page's history cache writes bars through the SQL facility and reads them back.
  void check_cache_round_trip() {
    eval("main",
         "for (let i = 0; i < 100 && !(window.__vmChecks && window.__vmChecks.cacheRoundTrip); i++)"
         "  await new Promise((r) => setTimeout(r, 50));"
         "if (!window.__vmChecks) return JSON.stringify({ok: false, error: 'the page has no check hooks'});"
         "return JSON.stringify(await window.__vmChecks.cacheRoundTrip());",
         [this](json r) {
           report["cacheRoundTrip"] = r;
           if (!r.is_object() || !r.value("ok", false))
             return finish(
                 1, "the history cache round trip failed: " + (r.is_object() ? r.value("error", std::string()) : ""));
           check_large_bodies();
         });
  }

  // A 10 MB text goes to the core and comes back through the real bridge (the
  // page's own client: a POST on the program's scheme one way, a kept answer
  // fetched the other), and a blob comes back as base64. The longest stall of
  // the window thread meanwhile is reported (by the clock, and its own work).
  void check_large_bodies() {
    stall_.start();
    eval("main",
         "const call = window.__vmChecks.invoke, db = 'sqlite:vellamont-history.db';"
         "const unit = 'a\\u00e9\\u20ac\\ud834\\udd1e\"\\\\\\n<>';"
         "const text = unit.repeat(Math.ceil(10 * 1024 * 1024 / new TextEncoder().encode(unit).length));"
         "const t0 = performance.now();"
         "await call('plugin:sql|execute', {db, values: [text],"
         " query: \"INSERT OR REPLACE INTO meta (k, v) VALUES ('vm:large-body-check', ?1)\"});"
         "const t1 = performance.now();"
         "const rows = await call('plugin:sql|select', {db, values: [],"
         " query: \"SELECT v, length(CAST(v AS BLOB)) AS bytes FROM meta WHERE k = 'vm:large-body-check'\"});"
         "const t2 = performance.now();"
         "await call('plugin:sql|execute', {db, values: [], query: \"DELETE FROM meta WHERE k = "
         "'vm:large-body-check'\"});"
         "const blob = await call('plugin:sql|select', {db, values: [], query: \"SELECT x'00ff10' AS b\"});"
         "return JSON.stringify({bytes: rows[0].bytes, same: rows[0].v === text,"
         " sendMs: Math.round(t1 - t0), receiveMs: Math.round(t2 - t1), blob: blob[0].b});",
         [this](json r) {
           const StallWatch::Stall stall = stall_.stop();
           r["windowStallMs"] = {{"wall", stall.wall_ms}, {"busy", stall.busy_ms}};
           report["largeBodies"] = r;
           if (!r.is_object()) return finish(1, "the page did not report the large bodies");
           if (r.value("bytes", 0) < 10 * 1024 * 1024 || !r.value("same", false))
             return finish(1, "a 10 MB text did not come back unchanged through the bridge");
           if (r.value("blob", std::string()) != "AP8Q") return finish(1, "a blob did not come back as base64");
           check_settings_backup();
         });
  }

  // The page keeps a copy of its settings in the cache database through the SQL
  // facility; the row is then listed straight through the bridge.
  void check_settings_backup() {
    eval("main",
         "if (!(window.__vmChecks && window.__vmChecks.settingsBackup))"
         "  return JSON.stringify({probe: {ok: false, error: 'the page has no backup hook'}});"
         "localStorage.setItem('vm:smoke-backup', String(Date.now()));"
         "const probe = await window.__vmChecks.settingsBackup();"
         "const call = (cmd, args) => window.webkit.messageHandlers.vmcore.postMessage({cmd, args}).then(JSON.parse);"
         "const listed = await call('plugin:sql|select', {db: 'sqlite:vellamont-history.db', values: [],"
         " query: 'SELECT at, payload FROM settings_backup ORDER BY at DESC'});"
         "const newest = listed.ok && listed.value.length > 0 ? JSON.parse(listed.value[0].payload) : null;"
         "return JSON.stringify({probe, rows: listed.ok ? listed.value.length : null, error: listed.error || null,"
         " holdsMarker: !!newest && newest['vm:smoke-backup'] === localStorage.getItem('vm:smoke-backup')});",
         [this](json r) {
           report["settingsBackup"] = r;
           if (!r.is_object()) return finish(1, "the page did not report its settings backup");
           const json& probe = r["probe"];
           if (!probe.is_object() || !probe.value("ok", false))
             return finish(1, "the settings backup failed: " +
                                  (probe.is_object() ? probe.value("error", std::string()) : std::string()));
           if (!r["rows"].is_number_integer() || r["rows"].get<int>() < 1)
             return finish(1, "no settings backup row is listed");
           if (!r.value("holdsMarker", false)) return finish(1, "the newest backup does not hold the page's settings");
           check_native_code_refusals();
         });
  }

  // Page SQL that would reach native code through the database library (the
  // full-text tokenizer's address, a tokenizer planted at an address, a table
  // that would call it) is refused by the running program's facility.
  void check_native_code_refusals() {
    eval("main",
         "if (!(window.__vmChecks && window.__vmChecks.nativeCodeRefusals))"
         "  return JSON.stringify({error: 'the page has no refusal hook'});"
         "return JSON.stringify(await window.__vmChecks.nativeCodeRefusals());",
         [this](json r) {
           report["nativeCodeRefusals"] = r;
           const std::string sentence =
               "The statement would reach native code through the database library, which is not allowed.";
           if (!r.is_array() || r.size() != 4) return finish(1, "the page did not report the native-code statements");
           for (const auto& one : r)
             if (!one.is_object() || !one.contains("refused") || one["refused"] != sentence)
               return finish(1, "page SQL reached native code: " + one.dump());
           open_second_window();
         });
  }

  // The menu's "New Grid Window" opens chart-2 as a grid through the front end; the
  // new window must see what the first one stored.
  void open_second_window() {
    eval("main",
         "localStorage.setItem('vm:smoke-check', 'shared-" + std::to_string(g_get_monotonic_time()) +
             "');"
             "return JSON.stringify({stored: localStorage.getItem('vm:smoke-check')});",
         [this](json r) {
           report["open"] = r;
           expected_shared_ = r.is_object() ? r.value("stored", std::string()) : std::string();
           click_menu_when_listening("main", "New Grid Window", 50, [this] {
             waiting_second_ = true;
             maybe_check_second();
           });
         });
  }

  // The shell listens to vm-menu once its tabs have mounted.
  void click_menu_when_listening(const std::string& label, const std::string& text, int tries,
                                 std::function<void()> then) {
    ShellWindow* w = app->find_window(label);
    if (!w) return finish(2, "window " + label + " is missing");
    if (!w->listens.count("vm-menu")) {
      if (tries <= 0) return finish(1, "the " + label + " page does not listen to the menu");
      struct Retry {
        SmokeCheck* self;
        std::string label, text;
        int tries;
        std::function<void()> then;
      };
      g_timeout_add(
          100,
          [](gpointer data) -> gboolean {
            std::unique_ptr<Retry> r(static_cast<Retry*>(data));
            r->self->click_menu_when_listening(r->label, r->text, r->tries - 1, std::move(r->then));
            return G_SOURCE_REMOVE;
          },
          new Retry{this, label, text, tries, std::move(then)});
      return;
    }
    if (!activate_menu_item(*w, text)) return finish(2, "the menu has no item " + text);
    report["menu"].push_back(text);
    then();
  }

  // Activates an item of the window's menu bar by its text, as a click would.
  static bool activate_menu_item(ShellWindow& w, const std::string& text) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(w.box));
    bool done = false;
    for (GList* c = children; c && !done; c = c->next) {
      if (!GTK_IS_MENU_BAR(c->data)) continue;
      GList* tops = gtk_container_get_children(GTK_CONTAINER(c->data));
      for (GList* t = tops; t && !done; t = t->next) {
        GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(t->data));
        if (!sub) continue;
        GList* items = gtk_container_get_children(GTK_CONTAINER(sub));
        for (GList* i = items; i && !done; i = i->next) {
          if (!GTK_IS_MENU_ITEM(i->data)) continue;
          const char* item_text = gtk_menu_item_get_label(GTK_MENU_ITEM(i->data));
          if (item_text && text == item_text) {
            gtk_menu_item_activate(GTK_MENU_ITEM(i->data));
            done = true;
          }
        }
        g_list_free(items);
      }
      g_list_free(tops);
    }
    g_list_free(children);
    return done;
  }

  void maybe_check_second() {
    if (!waiting_second_ || !second_loaded_) return;
    waiting_second_ = false;
    g_timeout_add(
        800,
        [](gpointer data) -> gboolean {
          static_cast<SmokeCheck*>(data)->check_second();
          return G_SOURCE_REMOVE;
        },
        this);
  }

  void check_second() {
    eval("chart-2",
         "for (let i = 0; i < 100 && !document.querySelector('[role=tabpanel][data-tab-kind]'); i++)"
         "  await new Promise((r) => setTimeout(r, 50));"
         "const panels = [...document.querySelectorAll('[role=tabpanel][data-tab-kind]')];"
         "return JSON.stringify({label: window.__VM_WINDOW__.label, shared: localStorage.getItem('vm:smoke-check'),"
         " query: location.search, panels: panels.map((p) => [p.dataset.tabKind, p.getAttribute('aria-label')])})",
         [this](json r) {
           report["second"] = r;
           if (!r.is_object()) return finish(1, "the second window did not report its tabs");
           if (r.value("label", std::string()) != "chart-2") return finish(1, "the second window has the wrong label");
           if (r.value("shared", std::string()) != expected_shared_ || expected_shared_.empty())
             return finish(1, "the two windows do not share local storage");
           if (r["panels"] != json::array({json::array({"grid", "Grid 1"})}))
             return finish(1, "the grid window did not open as Grid 1");
           shots("chart-2", "grid-window", [this] { check_bridge_guards(); });
         });
  }

  // The main page can go nowhere but the program's own pages, opens no
  // window by itself, is refused what the program does not have, and may
  // play sound and show notifications without asking.
  void check_bridge_guards() {
    eval("main",
         std::string(kCall) + kAudioState +
             "const out = {};"
             "out.open = window.open('http://127.0.0.1:9/') === null ? 'refused' : 'opened';"
             "const before = location.href;"
             "location.href = 'http://127.0.0.1:9/';"
             "await new Promise((r) => setTimeout(r, 500));"
             "out.stayed = location.href === before;"
             "out.foreignWindow = await call('plugin:webview|create_webview_window',"
             " {options: {label: 'chart-9', url: 'http://127.0.0.1:9/', title: 'x', width: 400, height: 300}});"
             "out.unknownFacility = await call('plugin:menu|append', {});"
             "out.notification = typeof Notification === 'undefined' ? 'none' : Notification.permission;"
             "out.audio = await audioState();"
             "return JSON.stringify(out);",
         [this](json r) {
           report["guards"] = r;
           if (!r.is_object()) return finish(1, "the guard check gave no result");
           if (r.value("open", "") != "refused") return finish(1, "window.open was not refused");
           if (!r.value("stayed", false)) return finish(1, "the page could navigate away");
           if (r["foreignWindow"].value("error", "") != "Windows can only show the program's own pages.")
             return finish(1, "a window with a foreign page was not refused");
           if (r["unknownFacility"].value("error", "") != "Command plugin:menu|append not allowed by ACL")
             return finish(1, "a facility command the program does not have was not refused");
           if (r.value("notification", "") != "granted") return finish(1, "the page has no notification permission");
           if (r.value("audio", "") != "running") return finish(1, "the page may not play sound without a click");
           check_alert_tone();
         });
  }

  // The page plays the "chime" alert tone through its own tone code, without a
  // click, three times; the check script records the sound server's output and
  // looks for it (the web view's audio output may drop a note on a busy machine).
  void check_alert_tone() {
    eval("main",
         "const started = Date.now();"
         "const plays = [];"
         "const before = window.__vmChecks.audioClock();"
         "for (let i = 0; i < 3; i++) {"
         "  plays.push(await window.__vmChecks.playTone('chime'));"
         "  await new Promise((r) => setTimeout(r, 900)); }"
         "const after = window.__vmChecks.audioClock();"
         "return JSON.stringify({played: plays.every(Boolean), plays, at: started, before, after,"
         " visibility: document.visibilityState});",
         [this](json r) {
           report["tone"] = r;
           if (!r.is_object() || !r.value("played", false)) return finish(1, "the page did not play the alert tone");
           check_call_limits();
         });
  }

  // Arguments nested as deep as a call may go are answered; one level more,
  // and text with a lone surrogate, are refused with their sentences.
  void check_call_limits() {
    eval("main",
         "const send = (args) => window.webkit.messageHandlers.vmcore.postMessage({cmd: 'ping', args})"
         "  .then(JSON.parse);"
         "const nested = (levels) => { let v = 1;"
         "  for (let i = 1; i < levels; i++) v = i % 2 ? [v] : {k: v}; return {a: v}; };"
         "return JSON.stringify({atLimit: await send(nested(" +
             std::to_string(kMaxArgumentNesting) + ")), pastLimit: await send(nested(" +
             std::to_string(kMaxArgumentNesting + 1) +
             ")), deep: await send(nested(20000)), surrogate: await send({s: '\\ud800'})});",
         [this](json r) {
           report["callLimits"] = r;
           if (!r.is_object()) return finish(1, "the call-limit check gave no result");
           if (r["atLimit"].value("value", "") != "TolvaneProfile core online")
             return finish(1, "a call nested as deep as allowed was not answered");
           const std::string deep = "The call's arguments are nested more than " + std::to_string(kMaxArgumentNesting) +
                                    " levels deep, which no command takes.";
           if (r["pastLimit"].value("error", "") != deep || r["deep"].value("error", "") != deep)
             return finish(1, "a call nested too deep was not refused");
           if (r["surrogate"].value("error", "").find("unpaired UTF-16 surrogate") == std::string::npos)
             return finish(1, "a call with a lone surrogate was not refused as such");
           check_foreign_page();
         });
  }

  // A page from elsewhere, shown in a window of its own: every call to the
  // core is refused, and it gets neither sound nor notifications.
  void check_foreign_page() {
    waiting_foreign_ = true;
    auto opened = app->open_foreign_page_for_check(
        kForeignLabel, "<!doctype html><html><body><p>Not one of ours.</p></body></html>", "http://foreign.invalid/");
    if (!opened) return finish(1, "the foreign page could not be opened: " + opened.error());
  }

  void foreign_page_loaded() {
    if (!waiting_foreign_) return;
    waiting_foreign_ = false;
    eval(kForeignLabel,
         std::string(kAudioState) +
             "const refused = async (message) => {"
             "  try { await window.webkit.messageHandlers.vmcore.postMessage(message); return 'answered'; }"
             "  catch (e) { return String((e && e.message) || e); } };"
             "const out = {};"
             "out.ping = await refused({cmd: 'ping'});"
             "out.listen = await refused({cmd: 'plugin:event|listen', args: {event: 'vm-menu'}});"
             "out.notification = typeof Notification === 'undefined' ? 'none' : Notification.permission;"
             "out.audio = await audioState();"
             "return JSON.stringify(out);",
         [this](json r) {
           report["foreign"] = r;
           const std::string refused = "Calls are accepted only from the program's own pages.";
           if (!r.is_object() || r.value("ping", "") != refused || r.value("listen", "") != refused)
             return finish(1, "a foreign page could call the core");
           if (r.value("notification", "") == "granted") return finish(1, "a foreign page has notification permission");
           if (r.value("audio", "") == "running") return finish(1, "a foreign page may play sound without a click");
           if (ShellWindow* w = app->find_window(kForeignLabel)) gtk_widget_destroy(w->window);
           check_download();
         });
  }

  // Two downloads from the page under one name: both land in the Downloads
  // folder, neither over the file that is already there, and the page is
  // told each path.
  void check_download() {
    eval("main",
         std::string(kCall) +
             "const seen = [];"
             "const core = window.__vmCore;"
             "const previous = core.dispatch;"
             "core.dispatch = (name, payload) => { if (name === 'vm-download') seen.push(payload);"
             " return previous && previous(name, payload); };"
             "await call('plugin:event|listen', {event: 'vm-download'});"
             "const save = async (href) => { const a = document.createElement('a'); a.href = href;"
             " a.download = 'vellamont-check.json'; document.body.appendChild(a); a.click(); a.remove();"
             " const n = seen.length; for (let i = 0; i < 100 && seen.length === n; i++)"
             " await new Promise((r) => setTimeout(r, 50)); };"
             "await save(URL.createObjectURL(new Blob(['{\"from\":\"blob\"}'], {type: 'application/json'})));"
             "await save('data:application/json,%7B%22from%22%3A%22data%22%7D');"
             "core.dispatch = previous;"
             "await call('plugin:event|unlisten', {event: 'vm-download'});"
             "return JSON.stringify(seen);",
         [this](json r) {
           report["downloads"] = r;
           if (!r.is_array() || r.size() != 2) return finish(1, "the page was not told about both downloads");
           const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
           const std::string expected[] = {"{\"from\":\"blob\"}", "{\"from\":\"data\"}"};
           std::set<std::string> paths;
           for (std::size_t i = 0; i < 2; ++i) {
             const json& d = r[i];
             if (!d.value("ok", false)) return finish(1, "a download failed: " + d.value("error", std::string()));
             std::filesystem::path path = d.value("path", std::string());
             if (!folder || path.parent_path() != folder) return finish(1, "a download is not in the Downloads folder");
             if (path.filename() == "vellamont-check.json") return finish(1, "a download took a name already there");
             std::ifstream in(path);
             std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
             if (text != expected[i]) return finish(1, "a download was saved with the wrong content");
             paths.insert(path.string());
           }
           if (paths.size() != 2) return finish(1, "two downloads were saved under one name");
           check_workspace_export();
         });
  }

  // The workspace list's export is a download like any other: the workspace file
  // lands in the Downloads folder under its file name, holding the workspace.
  void check_workspace_export() {
    eval("main",
         "if (!(window.__vmChecks && window.__vmChecks.exportWorkspace))"
         "  return JSON.stringify({error: 'the page has no export hook'});"
         "return JSON.stringify(await window.__vmChecks.exportWorkspace('My/Layout: 1',"
         " {view: 'composite', periodMinutes: 15, look: {themeName: 'calm'}}));",
         [this](json r) {
           report["workspaceExport"] = r;
           if (!r.is_object() || !r["saved"].is_object())
             return finish(1, "the page was not told where the workspace file went");
           const json& saved = r["saved"];
           if (!saved.value("ok", false))
             return finish(1, "the workspace export failed: " + saved.value("error", std::string()));
           const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
           std::filesystem::path path = saved.value("path", std::string());
           if (!folder || path.parent_path() != folder)
             return finish(1, "the workspace file is not in the Downloads folder");
           if (path.filename() != r.value("file", std::string()) ||
               path.filename() != "vellamont-workspace-My_Layout_1.json")
             return finish(1, "the workspace file has the wrong name: " + path.filename().string());
           std::ifstream in(path);
           json file = json::parse(in, nullptr, false);
           json expected = {
               {"kind", "vellamont-workspace"},
               {"v", 1},
               {"name", "My/Layout: 1"},
               {"state", {{"view", "composite"}, {"periodMinutes", 15}, {"look", {{"themeName", "calm"}}}}}};
           if (file != expected) return finish(1, "the workspace file does not hold the workspace");
           open_empty_window();
         });
  }

  // The menu's "New Chart Window" opens chart-3 without a ticker: its chart shows the
  // empty state under a header whose pill asks for a ticker.
  void open_empty_window() {
    click_menu_when_listening("main", "New Chart Window", 50, [this] {
      waiting_empty_ = true;
      maybe_check_empty();
    });
  }

  void maybe_check_empty() {
    if (!waiting_empty_ || !empty_loaded_) return;
    waiting_empty_ = false;
    eval(kEmptyLabel,
         "const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));"
         "for (let i = 0; i < 300 && !document.querySelector('[data-empty-chart]'); i++) await frame();"
         "await document.fonts.ready; await new Promise((r) => setTimeout(r, 300));"
         "const empty = document.querySelector('[data-empty-chart]');"
         "const pill = document.querySelector('.vm-symbol');"
         "return JSON.stringify({label: window.__VM_WINDOW__.label,"
         " heading: empty ? empty.querySelector('h2').textContent : null, pill: pill ? pill.textContent : null,"
         " ribbon: !!document.querySelector('[data-ribbon=connect]'), tour: !!document.querySelector('.vm-tour')})",
         [this](json r) {
           report["emptyWindow"] = r;
           if (!r.is_object() || r.value("heading", json()) != "Type a ticker to start")
             return finish(1, "a new chart window without a ticker does not show the empty state");
           if (r.value("pill", json()) != "Pick a ticker")
             return finish(1, "the empty window's pill does not ask for a ticker");
           if (r.value("ribbon", true)) return finish(1, "the empty window shows the connect ribbon");
           if (r.value("tour", true)) return finish(1, "the tour showed again after it was skipped");
           shots(kEmptyLabel, "empty-window", [this] {
             // Closed again, so the second start opens the main window alone. The grid
             // window (chart-2) goes too: its cells would subscribe to the Databento
             // session the next check starts, ahead of the chart whose trades it checks.
             if (ShellWindow* w = app->find_window(kEmptyLabel)) gtk_widget_destroy(w->window);
             if (ShellWindow* w = app->find_window("chart-2")) gtk_widget_destroy(w->window);
             check_chart_databento();
           });
         });
  }

  // With the local fakes (VELLAMONT_SMOKE_TWS_PORT and the settings overlay): the
  // main window's chart goes live on Databento through its own feed pill. A saved
  // key, two stored tick days of ES (under each quarterly contract near today, so
  // whichever the roll picks is there) and a running session of the check's own
  // (NQ, which the gateway fake maps to an instrument it sends nothing of) make
  // the feed pickable; the fake's trades go to the session's second subscription,
  // the chart's, and must reach the header's Last.
  void check_chart_databento() {
    const char* tws_port = g_getenv("VELLAMONT_SMOKE_TWS_PORT");
    if (!tws_port || !*tws_port) return finish(0);
    eval("main",
         std::string(kCall) +
             "const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));"
             "const sleep = (ms) => new Promise((r) => setTimeout(r, ms));"
             "const key = 'db-89s9vCvwDDKPdQJ5Pb30Fyj9mNUM6';"
             "const db = 'sqlite:vellamont-history.db';"
             "const failed = [];"
             "const must = async (cmd, args) => { const a = await call(cmd, args); if (!a.ok) failed.push([cmd, a]); };"
             "await must('plugin:sql|load', {db});"
             "await must('plugin:secret|set', {name: 'databento-api-key', value: key});"
             "const nyParts = new Intl.DateTimeFormat('en-US', {timeZone: 'America/New_York', year: 'numeric',"
             " month: '2-digit', day: '2-digit'});"
             "const ny = (ms) => { const p = Object.fromEntries(nyParts.formatToParts(new Date(ms))"
             "  .map((x) => [x.type, x.value])); return p.year + '-' + p.month + '-' + p.day; };"
             "const now = Date.now();"
             "const today = ny(now + 6 * 3600e3);"
             "const days = [];"
             "for (let back = 1; back < 9 && days.length < 2; back++) {"
             "  const d = ny(now + 6 * 3600e3 - back * 864e5);"
             "  const wd = new Date(d + 'T12:00:00Z').getUTCDay();"
             "  if (wd !== 0 && wd !== 6 && d !== today && !days.includes(d)) days.push(d);"
             "}"
             "const months = [];"
             "for (let m = -3; m < 12; m++) {"
             "  const d = new Date(Date.UTC(new Date(now).getUTCFullYear(), new Date(now).getUTCMonth() + m, 1));"
             "  if (d.getUTCMonth() % 3 === 2)"
             "    months.push(d.getUTCFullYear() + String(d.getUTCMonth() + 1).padStart(2, '0'));"
             "}"
             "for (const day of days) for (const month of months) {"
             "  const open = Date.parse(day + 'T14:40:00Z');"
             "  const values = []; const rows = []; let price = 4500;"
             "  for (let i = 0; i < 30; i++) {"
             "    const o = price; price += i % 3 === 0 ? 1.25 : -0.5;"
             "    const n = values.length;"
             "    rows.push('(' + [1, 2, 3, 4, 5, 6, 7, 8].map((k) => '$' + (n + k)).join(', ') + ')');"
             "    values.push('ES:' + month, 'tick-1m', open + i * 60000, o, Math.max(o, price) + 0.25,"
             "      Math.min(o, price) - 0.25, price, 100 + i);"
             "  }"
             "  await must('plugin:sql|execute', {db, values,"
             "    query: 'INSERT OR REPLACE INTO bars (contract, tf, t, o, h, l, c, v) VALUES ' + rows.join(', ')});"
             "  await must('plugin:sql|execute', {db, values: ['ES:' + month, 'tick-1m', day, 30, 3435, open,"
             "    open + 29 * 60000], query: 'INSERT OR REPLACE INTO day_summary (contract, tf, day, bar_count,"
             " volume, first_t, last_t, complete) VALUES ($1, $2, $3, $4, $5, $6, $7, 1)'});"
             "}"
             "const out = {days, months, failed};"
             "if (failed.length > 0) return JSON.stringify(out);"
             "out.db = await call('db_live_start', {key, dataset: 'GLBX.MDP3', symbol: 'NQZ6',"
             " storeKey: 'NQ:202612', generation: 1, owner: 'smoke-check'});"
             "const visible = (sel) => [...document.querySelectorAll(sel)].find((e) => e.offsetParent !== null);"
             "let item = null;"
             "for (let i = 0; i < 100 && !item; i++) {"
             "  if (!visible('[role=menuitemradio]')) visible('.vm-pill').click();"
             "  await frame();"
             "  const found = [...document.querySelectorAll('[role=menuitemradio]')]"
             "    .find((e) => e.textContent.includes('Databento'));"
             "  out.item = found ? found.textContent : null;"
             "  if (found && !/off|not|no key/i.test(found.textContent)) item = found;"
             "  else { visible('.vm-pill').click(); await sleep(100); }"
             "}"
             "if (!item) return JSON.stringify(out);"
             // Counted from the pick: the fake sends the chart's trades only for a few
             // seconds before it waits for the grid, and a slow walk must not miss them.
             "window.__smokeDbBatches = 0;"
             "const core0 = window.__vmCore; const previous0 = core0.dispatch;"
             "core0.dispatch = (name, payload) => { if (name === 'vm-db-trades') window.__smokeDbBatches++;"
             " return previous0 && previous0(name, payload); };"
             "item.click();"
             "const picked = performance.now();"
             "const last = () => (visible('.vm-headline-value') || {}).textContent || '';"
             "out.before = last();"
             "const live = () => { const v = parseFloat(last().replace(/,/g, ''));"
             "  return v >= 4512.25 && v <= 4662.25 && /Databento/.test((visible('.vm-pill') || {}).textContent); };"
             "for (let i = 0; i < 400 && !live(); i++) await sleep(100);"
             "out.last = last();"
             "out.liveAfterMs = Math.round(performance.now() - picked);"
             "out.pill = (visible('.vm-pill') || {}).textContent || null;"
             "out.session = await call('db_live_status', {});"
             "await sleep(300);"
             "return JSON.stringify(out);",
         [this](json r) {
           report["chartDatabento"] = r;
           if (!r.is_object()) return finish(1, "the chart's Databento check gave no result");
           if (!r.value("failed", json::array()).empty())
             return finish(1, "the key or the stored days could not be written");
           if (!r["db"].value("ok", false)) return finish(1, "the check's own Databento session did not start");
           if (!r.value("item", json()).is_string()) return finish(1, "the feed pill does not list Databento");
           // The fake's trades run from 4512.25 up by a tick each; the stored days end near 4505.
           double last = std::atof(r.value("last", std::string()).c_str());
           if (last < 4512.25 || last > 4662.25)
             return finish(1, "the fake's Databento trades did not reach the chart's Last");
           if (r.value("pill", std::string()).find("Databento") == std::string::npos)
             return finish(1, "the chart's pill does not show Databento");
           shots("main", "chart-databento-live", [this] { check_live_feeds(); });
         });
  }

  // IB bar and price streams run beside the Databento session while the program
  // exits, which must still end promptly (the script times it).
  void check_live_feeds() {
    const char* tws_port = g_getenv("VELLAMONT_SMOKE_TWS_PORT");
    eval("main",
         std::string(kCall) + "const tws = " + std::to_string(std::atoi(tws_port)) +
             ";"
             "const out = {};"
             "out.ib = await call('ib_direct_connect', {host: '127.0.0.1', port: tws, clientId: 7});"
             "const contract = {symbol: 'ES', exchange: 'CME', contractMonth: '202612'};"
             "out.bars = await call('ib_bars', {...contract, days: 1, sinceMs: 0});"
             "out.ticks = await call('ib_ticks', contract);"
             "const seen = () => window.__smokeDbBatches || 0;"
             "for (let i = 0; i < 200 && seen() === 0; i++) await new Promise((r) => setTimeout(r, 50));"
             "out.batches = seen();"
             "return JSON.stringify(out);",
         [this](json r) {
           report["liveFeeds"] = r;
           if (!r.is_object()) return finish(1, "the live feeds gave no result");
           for (const char* key : {"ib", "bars", "ticks"})
             if (!r[key].value("ok", false)) return finish(1, std::string("the live feed call ") + key + " failed");
           if (r.value("batches", 0) < 1) return finish(1, "no Databento trades reached the page");
           check_grid_live();
         });
  }

  // A grid tab on that Databento session: the cache holds minutes of ES, NQ, YM
  // and RTY, the grid reads Databento, and its four candle charts show the stored
  // minutes and move with the gateway's trades of those roots.
  void check_grid_live() {
    eval("main",
         "if (!(window.__vmChecks && window.__vmChecks.seedGridMinutes))"
         "  return JSON.stringify({error: 'the page has no grid hooks'});"
         // Ten minutes back, so the gateway's trades open minutes of their own after them.
         "const seeded = await window.__vmChecks.seedGridMinutes({ES: 4500, NQ: 18000, YM: 39000, RTY: 2000},"
         " 2880, Date.now() - 600000);"
         "return JSON.stringify({seeded});",
         [this](json r) {
           report["gridLive"]["seeded"] = r;
           if (!r.is_object() || !r["seeded"].is_object() || r["seeded"].size() != 4)
             return finish(1, "the grid's minutes were not stored in the cache");
           watch_grid_live();
         });
  }

  void watch_grid_live() {
    eval("main",
         "const wait = () => new Promise((r) => setTimeout(r, 100));"
         "const checks = window.__vmChecks;"
         // The menu's "New Grid Tab" as the shell hands it to this page (the menu bar
         // acts on the window in front, which need not be this one).
         "window.__vmGridCheckTab = [...document.querySelectorAll('.vm-tab-list [role=tab]')]"
         "  .findIndex((t) => t.getAttribute('aria-selected') === 'true');"
         "window.__vmCore.dispatch('vm-menu', 'new-grid-tab');"
         "for (let i = 0; i < 100 && !checks.gridLayout(); i++) await wait();"
         "if (!checks.gridChooseFeed('databento')) return JSON.stringify({error: 'no grid in front'});"
         "const live = () => { const c = checks.gridCells();"
         "  return c.length === 4 && c.every((x) => x.signature !== null && /live/.test(x.status)) ? c : null; };"
         "let first = null;"
         // Hang guards, not speed goals.
         "for (const until = Date.now() + 20000; Date.now() < until && !(first = live()); ) await wait();"
         "if (!first) return JSON.stringify({error: 'the grid cells did not go live', cells: checks.gridCells()});"
         "let moved = [];"
         "for (const until = Date.now() + 15000; Date.now() < until && moved.length < 4; ) {"
         "  await wait();"
         "  moved = checks.gridCells().filter((c, i) => c.signature !== first[i].signature).map((c) => c.symbol);"
         "}"
         "const layout = checks.gridLayout().layout;"
         "return JSON.stringify({cells: checks.gridCells(), moved,"
         " shown: layout.cells.map((c) => c.symbol + ' ' + c.timeframe + ' ' + c.type)});",
         [this](json r) {
           report["gridLive"]["watch"] = r;
           if (!r.is_object() || r.contains("error"))
             return finish(1, "the grid did not go live: " + (r.is_object() ? r.dump() : std::string()));
           if (r["shown"] != json::array({"ES 5m candles", "NQ 5m candles", "YM 5m candles", "RTY 5m candles"}))
             return finish(1, "the grid tab does not show ES, NQ, YM and RTY 5-minute candles");
           if (r["moved"].size() != 4) return finish(1, "not every grid chart moved with the live trades");
           shots("main", "grid-live", [this] { close_grid_tab(); });
         });
  }

  // Closed again, with the tab in front before it selected again, so the second
  // start opens the main window on the same chart as without the grid.
  void close_grid_tab() {
    eval("main",
         "const close = document.querySelector('button[aria-label^=\"Close Grid\"]');"
         "if (close) close.click();"
         "for (let i = 0; i < 50 && document.querySelector('[data-tab-kind=grid]'); i++)"
         "  await new Promise((r) => setTimeout(r, 50));"
         "const before = document.querySelectorAll('.vm-tab-list [role=tab]')[window.__vmGridCheckTab];"
         "if (before) before.click();"
         "return JSON.stringify({closed: !document.querySelector('[data-tab-kind=grid]')});",
         [this](json r) {
           report["gridLive"]["closed"] = r;
           if (!r.is_object() || !r.value("closed", false)) return finish(1, "the grid tab did not close");
           check_ib_history();
         });
  }

  // The main chart on IB against the TWS fake: its minutes reach the history
  // cache (the 2 s flush), the Data tab's local-history line counts the hole the
  // fake leaves on the third weekday back, and a backfill repairs it first (it is
  // stopped once the hole holds bars, so the walk over older days ends there).
  void check_ib_history() {
    const char* tws_port = g_getenv("VELLAMONT_SMOKE_TWS_PORT");
    report["ibHistoryStartMs"] = static_cast<double>(g_get_real_time()) / 1000.0 - started_ms;
    eval(
        "main",
        std::string(kCall) + "const tws = " + std::to_string(std::atoi(tws_port)) +
            ";"
            "const sleep = (ms) => new Promise((r) => setTimeout(r, ms));"
            "const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));"
            "const visible = (sel) => [...document.querySelectorAll(sel)].find((e) => e.offsetParent !== null);"
            "const byText = (sel, text) => [...document.querySelectorAll(sel)]"
            "  .find((e) => e.offsetParent !== null && e.textContent.trim() === text);"
            "const db = 'sqlite:vellamont-history.db';"
            "const select = async (query, values = []) => {"
            "  const a = await call('plugin:sql|select', {db, query, values}); return a.ok ? a.value : []; };"
            // Every wait shares one deadline; each phase's end is noted in out.phases.
            "const t0 = performance.now();"
            "const out = {phases: {}};"
            "const mark = (name) => { out.phases[name] = Math.round(performance.now() - t0); };"
            // A third of the whole check's guard: 60 s in a plain build, longer under the sanitizers.
            "const until = async (test, every = 100) => {"
            "  while (performance.now() - t0 < " +
            std::to_string(kOverallLimitMs / 3) +
            ") { if (await test()) return true; await sleep(every); }"
            "  return false; };"
            "const stored = JSON.parse(localStorage.getItem('tp:feeds') || 'null') || {v: 1, data: {}};"
            "stored.data = {...(stored.data || {}), ibEndpoint: '127.0.0.1:' + tws};"
            "localStorage.setItem('tp:feeds', JSON.stringify(stored));"
            // The weekday the fake leaves out: the third weekday before today (UTC).
            "let gap = null;"
            "for (let d = Math.floor(Date.now() / 864e5) - 1, n = 0; n < 5; d--) {"
            "  const wd = (d + 4) % 7; if (wd === 0 || wd === 6) continue;"
            "  n++; if (n === 3) gap = new Date(d * 864e5).toISOString().slice(0, 10);"
            "}"
            "out.gap = gap;"
            "const ibItem = () => [...document.querySelectorAll('[role=menuitemradio]')]"
            "  .find((e) => e.textContent.includes('IB Gateway')) || null;"
            "await until(async () => { if (!ibItem() && visible('.vm-pill')) visible('.vm-pill').click();"
            "  await frame(); return ibItem() !== null; });"
            "mark('menu');"
            "if (!ibItem()) return JSON.stringify(out);"
            "out.item = ibItem().textContent;"
            // The feed the chart had, chosen again at the end so the second start opens as before.
            "const before = [...document.querySelectorAll('[role=menuitemradio]')]"
            "  .find((e) => e.getAttribute('aria-checked') === 'true');"
            "const nameOf = (e) => (e.querySelector('span') || e).textContent.replace(/^● /, '');"
            "out.feedBefore = before ? nameOf(before) : null;"
            "ibItem().click();"
            "const minutes = () => select(\"SELECT contract, COUNT(*) AS n FROM bars WHERE tf = '1m'"
            " AND contract LIKE 'ES:%' GROUP BY contract\");"
            "await until(async () => (await minutes()).length > 0, 200);"
            "mark('cached');"
            "out.cached = await minutes();"
            "out.pill = (visible('.vm-pill') || {}).textContent || null;"
            "if (out.cached.length === 0) return JSON.stringify(out);"
            "const dataTab = [...document.querySelectorAll('[aria-label=\"Chart controls\"] button')]"
            "  .find((b) => b.textContent.trim() === 'Data');"
            "out.dataTab = !!dataTab;"
            "if (dataTab) dataTab.click();"
            "await frame();"
            "const ibTitle = byText('button', 'IB Gateway (bar data)');"
            "if (ibTitle && ibTitle.getAttribute('aria-expanded') !== 'true') ibTitle.click();"
            "const line = () => (visible('[data-history-line]') || {}).textContent || null;"
            // The splice off: the line then counts the chart's own contract on any day
            // of the year (spliced, it starts at the last roll, which may be after the hole).
            "const spliceSwitch = () => visible('[role=switch][aria-label=\"Continuous history\"]');"
            "for (let i = 0; i < 50 && !(spliceSwitch() && line()); i++) await sleep(100);"
            "const splice = spliceSwitch();"
            "out.spliceWasOn = !!splice && splice.getAttribute('aria-checked') === 'true';"
            "if (out.spliceWasOn) { splice.click(); await frame(); }"
            "await until(() => byText('button', 'Backfill history') !== undefined && /\\b1 gap\\b/.test(line() || ''));"
            "mark('backfillOffered');"
            "out.lineBefore = line();"
            "const start = byText('button', 'Backfill history');"
            "if (!start) return JSON.stringify(out);"
            "start.click();"
            "const from = Date.parse(gap + 'T00:00:00Z');"
            "const gapBars = async () => (await select(\"SELECT COUNT(*) AS n FROM bars WHERE tf = '1m'"
            " AND contract LIKE 'ES:%' AND t >= $1 AND t < $2\", [from, from + 864e5]))[0]?.n || 0;"
            "await until(async () => (await gapBars()) > 0, 200);"
            "mark('repaired');"
            "out.gapBars = await gapBars();"
            "out.repairing = (visible('[data-backfill-status]') || {}).textContent || null;"
            "const stop = byText('button', 'Stop');"
            "if (stop) stop.click();"
            "const status = () => (visible('[data-backfill-status]') || {}).textContent || '';"
            "await until(() => /^Backfill (stopped|complete|covered|error)/.test(status()));"
            "mark('ended');"
            "out.status = status();"
            "out.lineAfter = line();"
            "return JSON.stringify(out);",
        [this](json r) {
          report["ibHistory"] = r;
          if (!r.is_object()) return finish(1, "the IB history check gave no result");
          if (!r.value("cached", json::array()).is_array() || r.value("cached", json::array()).empty())
            return finish(1, "the IB chart's minutes did not reach the history cache");
          // The page answers null for a text it did not find.
          const auto text = [&r](const char* key) { return r[key].is_string() ? r[key].get<std::string>() : ""; };
          const std::string before = text("lineBefore");
          if (before.find("1 gap") == std::string::npos)
            return finish(1, "the Data tab's history line does not count the fake's hole: " + before);
          if (r.value("gapBars", 0) < 1) return finish(1, "the backfill did not repair the hole");
          const std::string status = text("status");
          if (status.find("Repaired 1 gap") == std::string::npos)
            return finish(1, "the backfill's end text does not tell of the repair: " + status);
          if (text("lineAfter").find("no gaps") == std::string::npos)
            return finish(1, "the history line still counts a gap after the repair");
          const bool splice = r.value("spliceWasOn", false);
          shots("main", "data-tab-ib-history",
                [this, before = text("feedBefore"), splice] { check_ib_splice(before, splice); });
        });
  }

  // Continuous history on the IB chart: minutes of the contract before the
  // chart's own (the quarter before) are put in the history cache on the
  // weekdays of the 20 to 110 days back, as an earlier session would have
  // cached them; with the Data tab's "Continuous history" on, those of its
  // reign join the chart before the roll and the read panel's Stats tab tells
  // of the one roll boundary. The switch is then left as it was found.
  void check_ib_splice(const std::string& feed_before, bool splice_was_on) {
    eval(
        "main",
        std::string(kCall) + kWaitHelpers +
            "const db = 'sqlite:vellamont-history.db';"
            "const out = {};"
            "const own = await call('plugin:sql|select', {db, values: [], query: \"SELECT contract, COUNT(*) AS n"
            " FROM bars WHERE tf = '1m' AND contract LIKE 'ES:%' GROUP BY contract ORDER BY n DESC LIMIT 1\"});"
            "if (!own.ok || own.value.length === 0) return JSON.stringify({error: 'no cached IB contract'});"
            "const month = Number(own.value[0].contract.slice(3));"
            "const y = Math.floor(month / 100), m = month % 100;"
            "const prev = 'ES:' + (m > 3 ? y * 100 + m - 3 : (y - 1) * 100 + m + 9);"
            "out.own = own.value[0].contract; out.prev = prev;"
            "let seeded = 0; const failed = [];"
            "for (let back = 20; back <= 110; back++) {"
            "  const day = new Date(Date.now() - back * 864e5).toISOString().slice(0, 10);"
            "  const wd = new Date(day + 'T12:00:00Z').getUTCDay(); if (wd === 0 || wd === 6) continue;"
            "  const open = Date.parse(day + 'T14:30:00Z'); const values = []; const rows = [];"
            "  for (let i = 0; i < 3; i++) {"
            "    const n = values.length; const o = 4795 + i;"
            "    rows.push('(' + [1, 2, 3, 4, 5, 6, 7, 8].map((k) => '$' + (n + k)).join(', ') + ')');"
            "    values.push(prev, '1m', open + i * 60000, o, o + 1, o - 1, o + 0.5, 50);"
            "  }"
            "  const a = await call('plugin:sql|execute', {db, values,"
            "    query: 'INSERT OR REPLACE INTO bars (contract, tf, t, o, h, l, c, v) VALUES ' + rows.join(', ')});"
            "  const b = await call('plugin:sql|execute', {db, values: [prev, '1m', day, 3, 150, open, open + 120000],"
            "    query: 'INSERT OR REPLACE INTO day_summary (contract, tf, day, bar_count, volume, first_t, last_t,"
            " complete) VALUES ($1, $2, $3, $4, $5, $6, $7, 1)'});"
            "  if (a.ok && b.ok) seeded++; else failed.push([day, a, b]);"
            "}"
            "out.seeded = seeded; out.failed = failed.slice(0, 2);"
            "const region = () => document.querySelector('[aria-label=\"TPO chart\"]');"
            "const groups = () => Number((region() || {dataset: {}}).dataset.groups || 0);"
            "const splice = () => visible('[role=switch][aria-label=\"Continuous history\"]');"
            "if (!(await until(splice, 10000))) return JSON.stringify({...out, error: 'no Continuous history switch'});"
            "const on = () => splice().getAttribute('aria-checked') === 'true';"
            // Off first, so that the switch on loads the cached minutes just put in.
            "if (on()) { splice().click(); await until(() => !on(), 5000); }"
            "await frame(); out.groupsOff = groups();"
            "splice().click(); await until(on, 5000);"
            "const statsTab = () => [...document.querySelectorAll('[role=tab]')]"
            "  .find((t) => t.offsetParent !== null && t.textContent.trim() === 'Stats');"
            "const note = () => (visible('.nest-splice') || {}).textContent || null;"
            "await until(() => { if (statsTab() && statsTab().getAttribute('aria-selected') !== 'true')"
            "  statsTab().click(); return note() && groups() > out.groupsOff; }, 30000);"
            "out.note = note(); out.groupsOn = groups();"
            "return JSON.stringify(out);",
        [this, feed_before, splice_was_on](json r) {
          report["ibSplice"] = r;
          if (!r.is_object() || r.contains("error"))
            return finish(1, "the splice check did not run: " + (r.is_object() ? r.dump() : std::string()));
          if (r.value("seeded", 0) < 20)
            return finish(1, "the earlier contract's minutes were not cached: " + r.dump());
          const std::string note = r["note"].is_string() ? r["note"].get<std::string>() : "";
          if (note.rfind("Sessions spliced across 1 roll boundary", 0) != 0)
            return finish(1, "the Stats tab does not tell of the roll boundary: " + r.dump());
          if (r.value("groupsOn", 0) <= r.value("groupsOff", 0))
            return finish(1, "the earlier contract's days did not join the chart: " + r.dump());
          shots("main", "ib-splice", [this, feed_before, splice_was_on] {
            eval("main",
                 std::string(kWaitHelpers) +
                     "const on = document.querySelector('[role=switch][aria-label=\"Continuous history\"]');"
                     "if (on && (on.getAttribute('aria-checked') === 'true') !== " +
                     (splice_was_on ? "true" : "false") +
                     ") on.click();"
                     "const read = [...document.querySelectorAll('[role=tab]')]"
                     "  .find((t) => t.offsetParent !== null && t.textContent.trim() === 'Read');"
                     "if (read) read.click(); await frame(); return 'null';",
                 [this, feed_before, splice_was_on](json) { restore_feed(feed_before, splice_was_on); });
          });
        });
  }

  // The splice and the chart's feed as they were before the IB step, so the
  // second start opens on the chart it opened on without the step.
  void restore_feed(const std::string& name, bool splice) {
    eval("main",
         "const name = " + json(name).dump() + ", splice = " + (splice ? "true" : "false") +
             ";"
             "const on = document.querySelector('[role=switch][aria-label=\"Continuous history\"]');"
             "if (splice && on && on.getAttribute('aria-checked') !== 'true') on.click();"
             "if (name === '' || name === 'IB Gateway') return JSON.stringify({chosen: true});"
             "const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));"
             "const visible = (sel) => [...document.querySelectorAll(sel)].find((e) => e.offsetParent !== null);"
             "const item = () => [...document.querySelectorAll('[role=menuitemradio]')]"
             "  .find((e) => (e.querySelector('span') || e).textContent.replace(/^● /, '') === name) || null;"
             "for (let i = 0; i < 100 && !item(); i++) {"
             "  if (visible('.vm-pill')) visible('.vm-pill').click(); await frame(); }"
             "const it = item(); if (it) it.click();"
             "return JSON.stringify({chosen: !!it});",
         [this](json r) {
           report["ibHistory"]["restored"] = r;
           if (!r.is_object() || !r.value("chosen", false))
             return finish(1, "the chart's feed before the IB step could not be chosen again");
           finish(0);
         });
  }

  // --- A chart from the picker -------------------------------------------------
  // A fresh profile connects Databento on the connect screen (the key checked by
  // the local historical API) and picks ES with 30 days in the chart picker: the
  // main chart opens on it instead of the sample, goes live on the gateway and
  // downloads the 30 days behind it. The menu's "New Chart Window" then asks in
  // the picker too and opens chart-2 on NQ; the main chart keeps the list of open
  // windows, and the next start ("restore") opens chart-2 again.

  static constexpr const char* kWaitHelpers =
      "const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));"
      // Hang guards, not speed goals: a loaded machine may take many seconds.
      "const until = async (test, ms) => { for (const end = Date.now() + ms; Date.now() < end; ) {"
      "  const v = test(); if (v) return v; await frame(); } return test(); };"
      "const button = (root, text) => [...(root || document).querySelectorAll('button')]"
      "  .find((b) => b.textContent === text);"
      "const type = (input, text) => { Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')"
      "  .set.call(input, text); input.dispatchEvent(new Event('input', {bubbles: true})); };"
      // The one shown of several (each chart tab has its own header, pill and rail).
      "const visible = (sel) => [...document.querySelectorAll(sel)].find((e) => e.offsetParent !== null);";

  void check_picker_agreement() {
    eval("main",
         std::string(kWaitHelpers) +
             "const box = await until(() => document.querySelector('input[type=checkbox]'), 30000);"
             "if (!box) return JSON.stringify({error: 'no agreement'});"
             "box.click(); await frame(); button(document, 'I agree').click();"
             "const row = await until(() => document.querySelector('[data-feed-row=databento]'), 30000);"
             "return JSON.stringify({row: row ? row.dataset.phase : null});",
         [this](json r) {
           report["agreed"] = r;
           if (!r.is_object() || !r["row"].is_string())
             return finish(1, "the fresh profile did not reach the connect screen's Databento row");
           picker_connect_databento();
         });
  }

  void picker_connect_databento() {
    eval("main",
         std::string(kWaitHelpers) + "const key = " + json(kPickerKey).dump() +
             ";"
             "const row = () => document.querySelector('[data-feed-row=databento]');"
             "const field = () => row().querySelector('input[aria-label=\"Your Databento API key\"]');"
             // Without a saved key the row's Connect asks for one.
             "if (!field()) { button(row(), 'Connect').click(); await until(field, 10000); }"
             "if (!field()) return JSON.stringify({error: 'no key field', phase: row().dataset.phase});"
             "type(field(), key); await frame();"
             "button(row(), 'Connect').click();"
             "await until(() => row().dataset.phase === 'on' || row().dataset.phase === 'failed', 30000);"
             "const phase = row().dataset.phase;"
             "if (phase !== 'on') return JSON.stringify({phase, text: row().textContent.slice(0, 300)});"
             "button(document, 'Continue').click();"
             "const picker = await until(() => document.querySelector('[data-testid=chart-picker]'), 10000);"
             "return JSON.stringify({phase, picker: picker ? picker.querySelector('h1, h2').textContent : null});",
         [this](json r) {
           report["pickerConnect"] = r;
           if (!r.is_object() || r.value("phase", std::string()) != "on")
             return finish(1, "Databento did not connect on the connect screen: " + r.dump());
           if (r.value("picker", std::string()) != "Choose your first chart")
             return finish(1, "Continue on the connect screen did not open the chart picker");
           shots("main", "connect-picker", [this] { picker_choose_es(); });
         });
  }

  // ES has nothing stored: the history step prices 30 days before anything is bought.
  void picker_choose_es() {
    eval("main",
         std::string(kWaitHelpers) +
             "const picker = () => document.querySelector('[data-testid=chart-picker]');"
             "button(picker(), 'ES').click(); await frame();"
             "button(picker(), 'Open chart').click();"
             "const heading = () => (picker() && picker().querySelector('h1, h2') || {}).textContent;"
             "await until(() => heading() === 'Add history for ES?', 20000);"
             "if (heading() !== 'Add history for ES?') return JSON.stringify({heading: heading() || null});"
             "type(picker().querySelector('input[aria-label=\"Custom days\"]'), '30'); await frame();"
             "button(picker(), 'Check cost').click();"
             "const price = () => { const n = picker().querySelector('.vm-picker-custom .vm-picker-span-note');"
             "  return n && /\\$/.test(n.textContent) ? n.textContent : null; };"
             "await until(price, 20000);"
             "return JSON.stringify({heading: heading(), price: price()});",
         [this](json r) {
           report["pickerHistory"] = r;
           if (!r.is_object() || !r["price"].is_string())
             return finish(1, "the picker did not price 30 days of ES: " + r.dump());
           shots("main", "connect-picker-history", [this] { picker_load_history(); });
         });
  }

  void picker_load_history() {
    eval("main",
         std::string(kWaitHelpers) +
             "const picker = document.querySelector('[data-testid=chart-picker]');"
             "button(picker, 'Load history').click();"
             "const chart = await until(() => document.querySelector('[data-chart-label=main]'), 20000);"
             "return JSON.stringify({chart: !!chart, boot: localStorage.getItem('tp:boot:main')});",
         [this](json r) {
           report["pickerOpened"] = r;
           if (!r.is_object() || !r.value("chart", false)) return finish(1, "Load history did not open the charts");
           picker_main_live();
         });
  }

  // The main chart reads ES from Databento: the gateway's trades (4512.25 up; the
  // stored days trade near 4500) reach its Last, and 30 complete ES days are stored.
  void picker_main_live() {
    eval("main",
         std::string(kCall) + kWaitHelpers +
             "const db = 'sqlite:vellamont-history.db';"
             "const last = () => parseFloat(((visible('.vm-headline-value') || {}).textContent || '').replace(/,/g, "
             "''));"
             "const days = async () => { const a = await call('plugin:sql|select', {db, values: [], query:"
             "  \"SELECT COUNT(*) AS n FROM day_summary WHERE contract LIKE 'ES:%' AND tf = 'tick-1m'"
             "  AND complete = 1 AND bar_count > 0\"}); return a.ok ? a.value[0].n : -1; };"
             "let stored = 0;"
             "for (const end = Date.now() + 180000; Date.now() < end; ) {"
             "  stored = await days();"
             "  if (last() >= 4512.25 && stored >= 30) break;"
             "  await new Promise((r) => setTimeout(r, 250));"
             "}"
             // The fresh profile's tour is skipped for good, here and in the next windows.
             "const tour = document.querySelector('.vm-tour-card');"
             "if (tour) { button(tour, 'Skip').click(); await until(() => !document.querySelector('.vm-tour'), 5000); }"
             "const status = await call('db_live_status', {});"
             "const subs = status.ok ? status.value.subs || [] : [];"
             "return JSON.stringify({last: last(), stored, pill: (visible('.vm-pill') || {}).textContent || null,"
             " symbol: (visible('.vm-symbol') || {}).textContent || null,"
             " tab: (document.querySelector('[role=tabpanel][data-tab-kind]') || {ariaLabel: "
             "null}).getAttribute('aria-label'),"
             " boot: localStorage.getItem('tp:boot:main'),"
             " subs: subs.map((s) => [s.owner, s.storeKey, s.trades])});",
         [this](json r) {
           report["pickerMain"] = r;
           if (!r.is_object()) return finish(1, "the picked main chart gave no result");
           if (!r["boot"].is_null()) return finish(1, "the main chart left its boot record");
           if (r.value("stored", 0) < 30) return finish(1, "the 30 picked days of ES were not downloaded");
           if (r.value("last", 0.0) < 4512.25) return finish(1, "the picked main chart did not go live: " + r.dump());
           if (r.value("tab", std::string()) != "ES") return finish(1, "the main tab is not titled ES");
           shots("main", "picker-main-live", [this] { picker_live_repaint(); });
         });
  }

  // The time from a live batch reaching the page to the chart's next paint, over
  // twenty of the gateway's batches (reported, not held to a bound: the budget is
  // the live bench's).
  void picker_live_repaint() {
    eval("main",
         "const c = window.__vmChecks; const samples = []; let pending = null;"
         "const off = await c.listen('vm-db-trades', (p) => {"
         "  if (pending === null && p && Array.isArray(p.trades) && p.trades.length > 0)"
         "    pending = {at: Date.now(), count: c.chartPaints().count}; });"
         "for (const end = Date.now() + 20000; Date.now() < end && samples.length < 20; ) {"
         "  await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));"
         "  if (pending === null) continue;"
         "  const p = c.chartPaints();"
         "  if (p.count > pending.count && p.lastAt !== null) { samples.push(p.lastAt - pending.at); pending = null; }"
         "}"
         "off();"
         "const s = [...samples].sort((a, b) => a - b);"
         "const at = (q) => s.length ? s[Math.min(s.length - 1, Math.floor(q * s.length))] : null;"
         "const max = s.length ? s[s.length - 1] : null;"
         "return JSON.stringify({batches: s.length, medianMs: at(0.5), p90Ms: at(0.9), maxMs: max});",
         [this](json r) {
           report["liveRepaintMs"] = r;
           if (!r.is_object() || r.value("batches", 0) == 0)
             return finish(1, "no live batch of the picked chart was followed by a paint");
           walk_rail_style();
         });
  }

  // The live chart's rail, its replay and its debrief, each read off the page it
  // changes: the canvas's pixels, the transport's position, the quiz card.
  static constexpr const char* kRailHelpers =
      "const rail = () => document.querySelector('aside[aria-label=\"Chart controls\"]');"
      "const railTab = (name) => button(rail().querySelector('[aria-label=\"Control groups\"]'), name);"
      "const fold = (title) => [...rail().querySelectorAll('button[aria-expanded]')]"
      "  .find((b) => (b.querySelector('span') || b).textContent === title);"
      "const unfold = async (title) => { await until(() => fold(title), 10000);"
      "  if (fold(title) && fold(title).getAttribute('aria-expanded') !== 'true') fold(title).click();"
      "  return until(() => fold(title) && fold(title).getAttribute('aria-expanded') === 'true', 10000); };"
      "const canvas = () => [...document.querySelectorAll('[data-testid=tpo-canvas]')]"
      "  .find((c) => c.offsetParent !== null);"
      "const corner = () => { const c = canvas(); if (!c) return null;"
      "  const d = c.getContext('2d').getImageData(3, 3, 1, 1).data; return [d[0], d[1], d[2]]; };";

  // The rail's Style tab turns the chart light: the plot's corner follows.
  void walk_rail_style() {
    eval("main",
         std::string(kWaitHelpers) + kRailHelpers +
             "await until(rail, 10000);"
             "if (!rail()) return JSON.stringify({error: 'no rail'});"
             "const before = corner();"
             "railTab('Style').click();"
             "const mode = () => rail().querySelector('[role=group][aria-label=\"Chart mode\"]');"
             "await until(mode, 10000);"
             "if (!mode()) return JSON.stringify({error: 'no chart mode', before});"
             "button(mode(), 'Light').click();"
             "await until(() => (corner() || []).every((v) => v > 200), 10000);"
             "return JSON.stringify({before, after: corner(),"
             " stored: (JSON.parse(localStorage.getItem('tp:prefs') || 'null') || {data: {}}).data.chartMode});",
         [this](json r) {
           report["walk"]["railStyle"] = r;
           auto channels = [](const json& rgb, bool light) {
             if (!rgb.is_array() || rgb.size() != 3) return false;
             for (const auto& c : rgb)
               if (!c.is_number() || (light ? c.get<int>() <= 200 : c.get<int>() >= 60)) return false;
             return true;
           };
           if (!r.is_object() || !channels(r["before"], false))
             return finish(1, "the rail step: the live chart's plot is not dark at first: " + r.dump());
           if (!channels(r["after"], true) || r["stored"] != "light")
             return finish(1, "the rail's Light chart mode did not repaint the chart light: " + r.dump());
           shots("main", "walk-rail-light", [this] { walk_rail_dark(); });
         });
  }

  void walk_rail_dark() {
    eval("main",
         std::string(kWaitHelpers) + kRailHelpers +
             "button(rail().querySelector('[role=group][aria-label=\"Chart mode\"]'), 'Dark').click();"
             "await until(() => (corner() || [255]).every((v) => v < 60), 10000);"
             "railTab('Chart').click(); await frame();"
             "return JSON.stringify({after: corner()});",
         [this](json r) {
           report["walk"]["railDark"] = r;
           if (!r.is_object() || !r["after"].is_array() || r["after"][0].get<int>() >= 60)
             return finish(1, "the rail's Dark chart mode did not bring the dark plot back");
           walk_drawing_place([this] { walk_replay(); });
         });
  }

  // The Replay section starts a replay of the newest day; "To end" shows all of it.
  void walk_replay() {
    eval("main",
         std::string(kWaitHelpers) + kRailHelpers +
             "if (!(await unfold('Replay'))) return JSON.stringify({error: 'no Replay section'});"
             "const start = await until(() => button(rail(), 'Start replay'), 10000);"
             "if (!start) return JSON.stringify({error: 'no Start replay'});"
             // The day before the live one: a whole stored session, which the debrief reads next.
             "const day = rail().querySelector('select[aria-label=\"Replay day\"]');"
             "if (!day || day.options.length < 2) return JSON.stringify({error: 'no earlier day to replay'});"
             "Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value')"
             "  .set.call(day, day.options[day.options.length - 2].value);"
             "day.dispatchEvent(new Event('change', {bubbles: true})); await frame();"
             "const chosen = day.options[day.selectedIndex].textContent;"
             "button(rail(), 'Start replay').click();"
             "const transport = () => document.querySelector('[role=toolbar][aria-label=\"Replay transport\"]');"
             "await until(transport, 10000);"
             "if (!transport()) return JSON.stringify({error: 'no transport'});"
             "const at = () => Number(transport().dataset.cursor), bars = () => Number(transport().dataset.bars);"
             "const started = at();"
             "transport().querySelector('button[aria-label=\"To end\"]').click();"
             "await until(() => at() === bars(), 10000);"
             "return JSON.stringify({chosen, started, cursor: at(), bars: bars()});",
         [this](json r) {
           report["walk"]["replay"] = r;
           if (!r.is_object() || !r["bars"].is_number() || r.value("bars", 0) < 2)
             return finish(1, "the Replay section did not start a replay: " + r.dump());
           if (!r["started"].is_number() || !r["cursor"].is_number() ||
               r["started"].get<int>() >= r["bars"].get<int>() || r["cursor"] != r["bars"])
             return finish(1, "the replay did not run to the end of the day: " + r.dump());
           shots("main", "walk-replay-end", [this] { walk_replay_stop(); });
         });
  }

  void walk_replay_stop() {
    eval("main",
         std::string(kWaitHelpers) + kRailHelpers +
             "const stop = button(rail(), 'Stop replay'); if (stop) stop.click();"
             "const transport = () => document.querySelector('[role=toolbar][aria-label=\"Replay transport\"]');"
             "await until(() => !transport(), 10000);"
             "return JSON.stringify({stopped: !transport()});",
         [this](json r) {
           report["walk"]["replayStopped"] = r;
           if (!r.is_object() || !r.value("stopped", false)) return finish(1, "Stop replay did not end the replay");
           click_menu_when_listening("main", "New Chart Window", 50, [this] { picker_new_window(); });
         });
  }

  // The palette's "Session Debrief" over the day in focus (the sample's newest, whose
  // read moments the card asks about): the quiz card asks for a read.
  void walk_debrief(std::function<void()> then) {
    eval("main",
         std::string(kWaitHelpers) +
             "let notice = null;"
             "const watch = new MutationObserver(() => { if (document.body.textContent.includes("
             "  'The debrief needs a session')) notice = 'no readable moment'; });"
             "watch.observe(document.body, {childList: true, subtree: true, characterData: true});"
             "window.dispatchEvent(new KeyboardEvent('keydown', {key: 'k', ctrlKey: true, bubbles: true}));"
             "const entry = await until(() => document.querySelector('[data-command=debrief]'), 10000);"
             "if (!entry) return JSON.stringify({error: 'no Session Debrief in the palette'});"
             "entry.click();"
             "const card = () => document.querySelector('[role=dialog][aria-label=Debrief]');"
             "await until(() => card() || notice, 15000); watch.disconnect();"
             "return JSON.stringify({card: !!card(), notice, text: card() ? card().textContent.slice(0, 200) : null});",
         [this, then](json r) {
           report["walk"]["debrief"] = r;
           if (!r.is_object() || !r.value("card", false))
             return finish(1, "the palette's Session Debrief did not show the debrief card: " + r.dump());
           shots("main", "walk-debrief-card", [this, then] { walk_debrief_close(then); });
         });
  }

  // The rail's References section: with the naked VPOCs on, their rays stand on
  // the sample chart; off, the chart is the same without them; on again, as before.
  static constexpr const char* kDigestHelper =
      "const digest = () => { const c = canvas(); if (!c) return 0;"
      "  const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;"
      "  let h = 2166136261; for (let i = 0; i < d.length; i += 3) h = Math.imul(h ^ d[i], 16777619);"
      "  return h >>> 0; };"
      "const settled = async () => { let last = digest();"
      "  for (let i = 0; i < 60; i++) { await frame(); await frame(); const now = digest();"
      "    if (now === last) return now; last = now; } return last; };";

  void walk_references(std::function<void()> then) {
    eval("main",
         std::string(kWaitHelpers) + kRailHelpers + kDigestHelper +
             "await until(rail, 10000);"
             "if (!rail()) return JSON.stringify({error: 'no rail'});"
             "railTab('Tools').click();"
             "if (!(await unfold('References'))) return JSON.stringify({error: 'no References section'});"
             "const naked = () => rail().querySelector('[data-ref-family=virgin] [role=switch][aria-label=\"Naked "
             "VPOC\"]');"
             "await until(naked, 10000);"
             "if (!naked()) return JSON.stringify({error: 'no Naked VPOC switch'});"
             "const on = () => naked().getAttribute('aria-checked') === 'true';"
             "if (!on()) { naked().click(); await until(on, 5000); }"
             "const withRays = await settled();"
             "naked().click(); await until(() => !on(), 5000);"
             "const without = await settled();"
             "naked().click(); await until(on, 5000);"
             "const again = await settled();"
             "return JSON.stringify({withRays, without, again, on: on()});",
         [this, then](json r) {
           report["walk"]["references"] = r;
           if (!r.is_object() || r.contains("error") || !r.value("on", false))
             return finish(1, "the References section's Naked VPOC switch could not be used: " + r.dump());
           if (r["withRays"] == r["without"])
             return finish(1, "switching the naked VPOCs off changed nothing on the chart: " + r.dump());
           if (r["withRays"] != r["again"])
             return finish(1, "the naked VPOCs switched on again did not draw the chart as before: " + r.dump());
           shots("main", "walk-references-rays", [this, then] {
             eval("main", std::string(kWaitHelpers) + kRailHelpers + "railTab('Chart').click(); return 'null';",
                  [then](json) { then(); });
           });
         });
  }

  // A horizontal ray from the drawing toolbar, placed on the live ES chart; the
  // next start finds it on ES again (walk_drawing_kept).
  static constexpr const char* kDrawnHelper =
      "const drawn = () => [...document.querySelectorAll("
      "  '[data-testid=tpo-drawing-layer] [data-drawing-id]:not([data-draft])')].map((e) => e.dataset.drawingId);";

  void walk_drawing_place(std::function<void()> then) {
    eval("main",
         std::string(kWaitHelpers) + kRailHelpers + kDrawnHelper +
             "const bar = document.querySelector('[role=toolbar][aria-label=\"Drawing tools\"]');"
             "if (!bar) return JSON.stringify({error: 'no drawing toolbar'});"
             "const before = drawn();"
             "bar.querySelector('button[aria-label=\"Lines\"]').click();"
             "const item = await until(() => [...document.querySelectorAll('[role=menu][aria-label=Lines] "
             "[role=menuitem]')]"
             "  .find((b) => b.textContent === 'Horizontal ray'), 5000);"
             "if (!item) return JSON.stringify({error: 'no Horizontal ray tool'});"
             "item.click();"
             "const target = await until(() => document.querySelector('[data-testid=drawing-create-target]'), 5000);"
             "if (!target) return JSON.stringify({error: 'the tool did not arm the drawing layer'});"
             "const r = target.getBoundingClientRect();"
             "target.dispatchEvent(new PointerEvent('pointerdown', {clientX: r.left + r.width * 0.5,"
             "  clientY: r.top + r.height * 0.3, pointerId: 1, button: 0, buttons: 1, isPrimary: true,"
             "  bubbles: true, cancelable: true}));"
             "await until(() => drawn().length === before.length + 1, 5000);"
             // The list is written on the next frame: wait until the store holds it.
             "const stored = () => Object.keys(localStorage).filter((k) => /draw/.test(k))"
             "  .some((k) => drawn().every((id) => (localStorage.getItem(k) || '').includes(id)));"
             "await until(() => drawn().length > 0 && stored(), 5000);"
             "return JSON.stringify({before, after: drawn(), stored: stored(), keys: "
             "Object.keys(localStorage).filter((k) => /draw/.test(k))});",
         [this, then](json r) {
           report["walk"]["drawing"] = r;
           if (!r.is_object() || !r["after"].is_array() || !r["before"].is_array() ||
               r["after"].size() != r["before"].size() + 1)
             return finish(1, "the Horizontal ray tool placed no drawing on the chart: " + r.dump());
           if (!r.value("stored", false)) return finish(1, "the placed drawing was not stored");
           shots("main", "walk-drawing-placed", then);
         });
  }

  // The start after the picker's run: the main ES chart holds the drawings that
  // run left (its report lists them), in its store and in the rail's list.
  void walk_drawing_kept() {
    json placed;
    try {
      std::ifstream in(dir / "picker.json");
      placed = json::parse(in)["walk"]["drawing"]["after"];
    } catch (const std::exception&) {
    }
    if (!placed.is_array() || placed.empty()) return finish(1, "the picker's report lists no placed drawing");
    eval("main",
         std::string(kWaitHelpers) + kRailHelpers +
             "await until(rail, 10000);"
             "if (!rail()) return JSON.stringify({error: 'no rail'});"
             "railTab('Tools').click();"
             "if (!(await unfold('Drawings'))) return JSON.stringify({error: 'no Drawings section'});"
             "const rows = () => [...rail().querySelectorAll('ul[aria-label=Drawings] > li')];"
             "await until(() => rows().length > 0, 10000);"
             "const listed = rows().map((li) => li.textContent.slice(0, 80));"
             "const stored = Object.keys(localStorage).filter((k) => /^cdraw:/.test(k))"
             "  .flatMap((k) => JSON.parse(localStorage.getItem(k) || '[]').map((d) => d.id));"
             "return JSON.stringify({listed, stored});",
         [this, placed](json r) {
           report["walk"]["drawingKept"] = r;
           bool kept =
               r.is_object() && r["stored"] == placed && r["listed"].is_array() && r["listed"].size() == placed.size();
           shots("main", "restore-drawing-kept", [this, kept, r] {
             if (!kept) return finish(1, "the drawing placed before the restart is not the chart's: " + r.dump());
             eval("main", std::string(kWaitHelpers) + kRailHelpers + "railTab('Chart').click(); return 'null';",
                  [this](json) {
                    waiting_restored_ = true;
                    restored_window_loaded();
                  });
           });
         });
  }

  // Watches the downloads the core reports to the page: `reports` holds the
  // reports since the watch began; `unwatch` ends the watch.
  static constexpr const char* kDownloadWatch =
      "const reports = [];"
      "const core = window.__vmCore;"
      "const previous = core.dispatch;"
      "core.dispatch = (name, payload) => { if (name === 'vm-download') reports.push(payload);"
      "  return previous && previous(name, payload); };"
      "await call('plugin:event|listen', {event: 'vm-download'});"
      "const unwatch = async () => { core.dispatch = previous;"
      "  await call('plugin:event|unlisten', {event: 'vm-download'}); };";

  // A PDF the page saved: in the Downloads folder, under the name it was given, a PDF.
  static std::string saved_pdf_problem(const json& saved, const std::string& prefix) {
    if (!saved.is_object() || !saved.value("ok", false))
      return "the PDF download failed: " + (saved.is_object() ? saved.dump() : std::string("no report"));
    const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    std::filesystem::path path = saved["path"].is_string() ? saved["path"].get<std::string>() : std::string();
    if (!folder || path.parent_path() != folder) return "the PDF is not in the Downloads folder: " + path.string();
    if (path.filename().string().rfind(prefix, 0) != 0 || path.extension() != ".pdf")
      return "the PDF has the wrong name: " + path.filename().string();
    std::ifstream in(path, std::ios::binary);
    std::string head(5, '\0');
    in.read(head.data(), 5);
    if (head != "%PDF-") return "the saved file is not a PDF: " + path.string();
    return {};
  }

  // The Notes tab: a note with a chart snapshot, then its day's PDF in Downloads.
  void walk_notes_pdf(std::function<void()> then) {
    eval(
        "main",
        std::string(kCall) + kWaitHelpers + kDownloadWatch +
            "const tabs = document.querySelector('[role=tablist][aria-label=\"Zare\u2019v Udiv\"]');"
            "if (!tabs) { await unwatch(); return JSON.stringify({error: 'no panel tabs'}); }"
            "button(tabs, 'Notes').click();"
            "const box = await until(() => document.querySelector('textarea[aria-label=\"New note\"]'), 10000);"
            "if (!box) { await unwatch(); return JSON.stringify({error: 'no note field'}); }"
            "const snap = [...document.querySelectorAll('label.journal-check')]"
            "  .find((l) => l.textContent.includes('Snapshot chart')).querySelector('input');"
            "if (!snap.checked) snap.click();"
            "Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value')"
            "  .set.call(box, 'Held the VAH into the close');"
            "box.dispatchEvent(new Event('input', {bubbles: true})); await frame();"
            "button(document.querySelector('.nest-body'), 'Add').click();"
            "const entry = await until(() => [...document.querySelectorAll('.journal-entry')]"
            "  .find((e) => e.textContent.includes('Held the VAH into the close')), 10000);"
            "const pictured = !!(entry && entry.querySelector('[title=\"A chart snapshot is saved with this note\"]'));"
            "const pdf = [...document.querySelectorAll('.journal-actions button')]"
            "  .find((b) => b.textContent.trim() === 'Download PDF');"
            "if (!entry || !pdf) { await unwatch(); return JSON.stringify({entry: !!entry, pdf: !!pdf}); }"
            "pdf.click();"
            "await until(() => reports.length > 0, 60000);"
            "await unwatch();"
            "return JSON.stringify({entry: true, pictured, download: reports[0] || null});",
        [this, then](json r) {
          report["walk"]["notes"] = r;
          if (!r.is_object() || !r.value("entry", false))
            return finish(1, "the Notes tab did not add the note: " + r.dump());
          if (!r.value("pictured", false)) return finish(1, "the note was added without its chart snapshot");
          std::string problem = saved_pdf_problem(r["download"], "Notes ");
          if (!problem.empty()) return finish(1, "the Notes PDF: " + problem);
          shots("main", "walk-notes-pdf", then);
        });
  }

  // The header's Morning Brief, and its PDF in Downloads.
  void walk_brief_pdf(std::function<void()> then) {
    eval("main",
         std::string(kCall) + kWaitHelpers + kDownloadWatch +
             "const header = document.querySelector('.vm-header');"
             "const open = header && header.querySelector('button[aria-label=\"Morning Brief\"]');"
             "if (!open) { await unwatch(); return JSON.stringify({error: 'no Morning Brief button'}); }"
             "open.click();"
             "const dialog = () => document.querySelector('[role=dialog][aria-label=\"Morning Brief\"]');"
             "await until(dialog, 10000);"
             "if (!dialog()) { await unwatch(); return JSON.stringify({error: 'no Morning Brief dialog'}); }"
             "const save = await until(() => button(dialog(), 'Save PDF'), 10000);"
             "if (!save) { await unwatch(); return JSON.stringify({error: 'no Save PDF'}); }"
             "save.click();"
             "await until(() => reports.length > 0, 60000);"
             "await unwatch();"
             "return JSON.stringify({opened: true, download: reports[0] || null});",
         [this, then](json r) {
           report["walk"]["brief"] = r;
           if (!r.is_object() || !r.value("opened", false))
             return finish(1, "the Morning Brief did not open: " + r.dump());
           std::string problem = saved_pdf_problem(r["download"], "Morning Brief ");
           if (!problem.empty()) return finish(1, "the Morning Brief PDF: " + problem);
           shots("main", "walk-brief", [this, then] { walk_brief_close(then); });
         });
  }

  void walk_brief_close(std::function<void()> then) {
    eval("main",
         std::string(kWaitHelpers) +
             "const dialog = () => document.querySelector('[role=dialog][aria-label=\"Morning Brief\"]');"
             "const close = dialog() && dialog().querySelector('button[aria-label=Close]');"
             "if (close) close.click();"
             "else document.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape', bubbles: true}));"
             "await until(() => !dialog(), 5000);"
             "return JSON.stringify({closed: !dialog()});",
         [this, then](json r) {
           if (!r.is_object() || !r.value("closed", false)) return finish(1, "the Morning Brief did not close");
           then();
         });
  }

  void walk_debrief_close(std::function<void()> then) {
    eval("main",
         std::string(kWaitHelpers) +
             "const card = () => document.querySelector('[role=dialog][aria-label=Debrief]');"
             "const close = card() && card().querySelector('button[aria-label=\"Close debrief\"]');"
             "if (close) close.click();"
             "await until(() => !card(), 10000);"
             "return JSON.stringify({closed: !card()});",
         [this, then](json r) {
           report["walk"]["debriefClosed"] = r;
           if (!r.is_object() || !r.value("closed", false)) return finish(1, "the debrief card did not close");
           then();
         });
  }

  // With Databento up, "New Chart Window" asks in the picker; NQ, without history.
  void picker_new_window() {
    eval("main",
         std::string(kWaitHelpers) +
             "const dialog = () => document.querySelector('[role=dialog][aria-label=\"Choose your chart\"]');"
             "await until(dialog, 20000);"
             "return JSON.stringify({picker: !!dialog()});",
         [this](json r) {
           report["pickerWindow"]["asked"] = r;
           if (!r.is_object() || !r.value("picker", false))
             return finish(1, "New Chart Window did not open the chart picker with Databento up");
           shots("main", "picker-new-window", [this] { picker_pick_nq(); });
         });
  }

  void picker_pick_nq() {
    eval("main",
         std::string(kWaitHelpers) +
             "const dialog = () => document.querySelector('.vm-picker-dialog');"
             "button(dialog(), 'NQ').click(); await frame();"
             "button(dialog(), 'Open chart').click();"
             "await until(() => dialog() && dialog().getAttribute('aria-label') === 'Add history for NQ?', 20000);"
             "const asked = dialog() ? dialog().getAttribute('aria-label') : null;"
             "if (asked === 'Add history for NQ?') button(dialog(), 'Not now').click();"
             "await until(() => !dialog(), 10000);"
             "return JSON.stringify({asked, closed: !dialog()});",
         [this](json r) {
           report["pickerWindow"]["picked"] = r;
           if (!r.is_object() || !r.value("closed", false)) return finish(1, "the window's picker did not close");
           waiting_picked_window_ = true;
           picked_window_loaded();
         });
  }

  void picked_window_loaded() {
    if (!waiting_picked_window_ || !second_loaded_) return;
    waiting_picked_window_ = false;
    eval("chart-2",
         std::string(kWaitHelpers) +
             "const chart = await until(() => document.querySelector('[data-chart-label=chart-2]'), 30000);"
             "await until(() => localStorage.getItem('tp:boot:chart-2') === null &&"
             " /Databento/.test((document.querySelector('.vm-pill') || {}).textContent), 30000);"
             "await document.fonts.ready; await new Promise((r) => setTimeout(r, 500));"
             "return JSON.stringify({label: window.__VM_WINDOW__.label, chart: !!chart,"
             " boot: localStorage.getItem('tp:boot:chart-2'),"
             " pill: (document.querySelector('.vm-pill') || {}).textContent || null,"
             " symbol: (document.querySelector('.vm-symbol') || {}).textContent || null,"
             " tab: (document.querySelector('[role=tabpanel][data-tab-kind]') || {ariaLabel: "
             "null}).getAttribute('aria-label')});",
         [this](json r) {
           report["pickerWindow"]["window"] = r;
           if (!r.is_object() || r.value("label", std::string()) != "chart-2" || !r.value("chart", false))
             return finish(1, "the picked window is not chart-2 with a chart");
           if (!r["boot"].is_null()) return finish(1, "chart-2 left its boot record");
           if (r.value("tab", std::string()) != "NQ") return finish(1, "chart-2's chart is not titled NQ: " + r.dump());
           shots("chart-2", "picker-chart-2", [this] { walk_csv_import(); });
         });
  }

  // A CSV file given to the Data tab's chooser (three ES sessions, their stamps
  // with their own zone) becomes chart-2's chart.
  void walk_csv_import() {
    eval("chart-2",
         std::string(kWaitHelpers) + kRailHelpers +
             "const lines = ['Datetime,Open,High,Low,Close,Volume'];"
             "for (const day of ['2026-06-15', '2026-06-16', '2026-06-17']) {"
             "  let price = 5000;"
             "  for (let m = 0; m < 390; m++) {"
             "    const hh = String(9 + Math.floor((30 + m) / 60)).padStart(2, '0');"
             "    const mm = String((30 + m) % 60).padStart(2, '0');"
             "    const open = price; price = Math.round((price + (((m * 7919) % 17) - 8) * 0.25) * 4) / 4;"
             "    lines.push(day + 'T' + hh + ':' + mm + ':00-04:00,' + open + ',' + (Math.max(open, price) + 1) + ','"
             "      + (Math.min(open, price) - 1) + ',' + price + ',' + (100 + (m % 40)));"
             "  }"
             "}"
             "await until(rail, 10000);"
             "if (!rail()) return JSON.stringify({error: 'no rail'});"
             "railTab('Data').click();"
             "if (!(await unfold('Data'))) return JSON.stringify({error: 'no Data section'});"
             "const input = document.querySelector('input[data-csv-chooser]');"
             "if (!input) return JSON.stringify({error: 'no CSV chooser'});"
             "const files = new DataTransfer();"
             "files.items.add(new File([lines.join('\\n')], 'ES_walk.csv', {type: 'text/csv'}));"
             "input.files = files.files; input.dispatchEvent(new Event('change', {bubbles: true}));"
             "const region = () => document.querySelector('[aria-label=\"TPO chart\"]');"
             "const source = () => [...document.querySelectorAll('button')].some((b) => "
             "b.textContent.includes('ES_walk.csv'));"
             "await until(() => source() && region() && region().dataset.groups === '3', 20000);"
             "railTab('Chart').click(); await frame();"
             "return JSON.stringify({source: source(),"
             " groups: region() ? region().dataset.groups : null,"
             " warnings: ((rail().querySelector('[aria-label=\"Data warnings\"]') || {}).textContent || null)});",
         [this](json r) {
           report["walk"]["csv"] = r;
           if (!r.is_object() || !r.value("source", false) || r["groups"] != "3")
             return finish(1, "a CSV file given to the Data tab did not become chart-2's chart: " + r.dump());
           shots("chart-2", "walk-csv-imported", [this] { picker_open_windows(); });
         });
  }

  // The main chart lists the open extra windows every 3 s.
  void picker_open_windows() {
    eval("main",
         std::string(kWaitHelpers) +
             "const listed = () => (JSON.parse(localStorage.getItem('tp:open-windows') || 'null') || {}).data;"
             "await until(() => JSON.stringify(listed()) === '[\"chart-2\"]', 15000);"
             "return JSON.stringify({listed: listed() || null});",
         [this](json r) {
           report["pickerWindow"]["listed"] = r;
           if (!r.is_object() || r["listed"] != json::array({"chart-2"}))
             return finish(1, "the main chart did not store chart-2 as open");
           finish(0);
         });
  }

  // Last in the restore run, with the local Rithmic gateway: in the main chart's
  // Data tab the Rithmic block's login is typed and Connect pressed; the chart
  // switches to Rithmic and the gateway's trades (4700.00 up, above the Databento
  // gateway's) reach its Last. The block offers Rithmic's own gateways and a
  // saved login's: the local one comes in as the login an earlier session saved
  // (with a saved login the pill's Rithmic starts at once, without the block).
  void walk_rithmic() {
    const std::string url = app->context().settings.value("rithmicDefaultGateway", std::string());
    if (url.rfind("wss://127.0.0.1:", 0) != 0) return finish(0);
    auto saved = save_stored_login(login_place(app->config_dir(), &app->states()),
                                   StoredLogin{1, "walker", "walk-pass-1", "Rithmic 01", url});
    if (!saved) return finish(1, "the check could not save a Rithmic login: " + saved.error());
    eval("main",
         std::string(kCall) + kWaitHelpers + kRailHelpers +
             "const last = () => parseFloat(((visible('.vm-headline-value') || {}).textContent || '').replace(/,/g, "
             "''));"
             "const pill = () => (visible('.vm-pill') || {}).textContent || '';"
             "await until(rail, 10000);"
             "if (!rail()) return JSON.stringify({error: 'no rail'});"
             "railTab('Data').click();"
             "if (!(await unfold('Rithmic (tick data)'))) return JSON.stringify({error: 'no Rithmic section'});"
             "const block = await until(() => rail().querySelector('[data-rithmic-block]'), 10000);"
             "if (!block) return JSON.stringify({error: 'no Rithmic block'});"
             "const field = (name) => { const l = [...block.querySelectorAll('label')]"
             "  .find((e) => e.textContent.trim().startsWith(name)); return l ? l.querySelector('input, select') : "
             "null; };"
             "await until(() => block.textContent.includes('Saved login: walker'), 10000);"
             "const gateway = field('Gateway').value;"
             "type(field('System'), 'Rithmic 01'); type(field('User name'), 'walker');"
             "type(field('Password'), 'walk-pass-1'); await frame();"
             "button(block, 'Connect').click();"
             "const toast = () => (visible('.vm-loading-toast') || {}).textContent || null;"
             // Live, and today's earlier trades caught up (the loading notice gone).
             "await until(() => /Rithmic/.test(pill()) && last() >= 4700 && last() < 4710 && !toast(), 90000);"
             "const status = await call('rth_live_status', {});"
             "const v = status.ok ? status.value : {};"
             "return JSON.stringify({gateway, last: last(), pill: pill(), toast: toast(),"
             " loggedIn: !!v.loggedIn, system: v.systemName || null,"
             " subs: (v.subs || []).map((x) => [x.symbol, x.storeKey, x.subscribed])});",
         [this, url](json r) {
           report["rithmic"] = r;
           if (!r.is_object() || r.contains("error"))
             return finish(1, "the Rithmic block did not open: " + (r.is_object() ? r.dump() : std::string()));
           if (r.value("gateway", std::string()) != url)
             return finish(1, "the Rithmic block did not offer the saved login's gateway: " + r.dump());
           if (!r.value("loggedIn", false)) return finish(1, "the Rithmic login did not go through: " + r.dump());
           double last = r.value("last", 0.0);
           if (last < 4700 || last >= 4710)
             return finish(1, "the Rithmic gateway's trades did not reach the chart's Last: " + r.dump());
           if (!r["toast"].is_null()) return finish(1, "the Rithmic chart did not catch up to live: " + r.dump());
           shots("main", "walk-rithmic-live", [this] { finish(0); });
         });
  }

  // The next start of that profile: past the connect screen, the main chart opens
  // chart-2 again by itself.
  void check_restore() {
    eval("main",
         std::string(kWaitHelpers) +
             "const link = () => button(document, 'Open my charts without connecting');"
             "await until(() => document.querySelector('[data-testid=tpo-canvas]') || link(), 30000);"
             "const l = link(); if (l) l.click();"
             "const chart = await until(() => document.querySelector('[data-chart-label=main]'), 20000);"
             "return JSON.stringify({returningScreen: !!l, chart: !!chart});",
         [this](json r) {
           report["restoreMain"] = r;
           if (!r.is_object() || !r.value("chart", false)) return finish(1, "the restart showed no main chart");
           walk_drawing_kept();
         });
  }

  void restored_window_loaded() {
    if (!waiting_restored_ || !second_loaded_) return;
    waiting_restored_ = false;
    eval("chart-2",
         std::string(kWaitHelpers) +
             "const chart = await until(() => document.querySelector('[data-chart-label=chart-2]'), 30000);"
             "await document.fonts.ready; await new Promise((r) => setTimeout(r, 500));"
             "return JSON.stringify({label: window.__VM_WINDOW__.label, chart: !!chart,"
             " tab: (document.querySelector('[role=tabpanel][data-tab-kind]') || {ariaLabel: "
             "null}).getAttribute('aria-label')});",
         [this](json r) {
           report["restoreWindow"] = r;
           if (!r.is_object() || r.value("label", std::string()) != "chart-2" || !r.value("chart", false))
             return finish(1, "chart-2 did not come back with its chart");
           shots("main", "restore-main", [this] { shots("chart-2", "restore-chart-2", [this] { walk_rithmic(); }); });
         });
  }

  // The key the local gateway and historical API accept.
  static constexpr const char* kPickerKey = "db-89s9vCvwDDKPdQJ5Pb30Fyj9mNUM6";

  bool waiting_picked_window_ = false;
  bool waiting_restored_ = false;

  std::string expected_shared_;
  bool waiting_second_ = false;
  bool second_loaded_ = false;
  bool waiting_empty_ = false;
  bool empty_loaded_ = false;
  bool waiting_foreign_ = false;
};

}  // namespace

bool install_smoke_check(ShellApp& app) {
  const char* dir = g_getenv("VELLAMONT_SMOKE_DIR");
  if (!dir || !*dir) return false;
  auto* check = new SmokeCheck;  // lives until the process exits
  app.enable_self_check();
  check->app = &app;
  check->dir = dir;
  check->started_ms = process_start_epoch_ms();
  const char* mode = g_getenv("VELLAMONT_SMOKE_MODE");
  for (const char* known : {"startup", "picker", "restore", "bench-setup", "bench"})
    if (mode && std::string(mode) == known) check->mode = known;
  std::filesystem::create_directories(check->dir);
  check->report["screenshots"] = json::array();
  auto previous_loaded = app.on_page_loaded;
  app.on_page_loaded = [check, previous_loaded](ShellWindow& w) {
    if (previous_loaded) previous_loaded(w);
    if (w.label == "main") check->main_loaded = true;
    if (w.label == "chart-2") {
      check->second_loaded_ = true;
      check->maybe_check_second();
      check->picked_window_loaded();
      check->restored_window_loaded();
    }
    if (w.label == kEmptyLabel) {
      check->empty_loaded_ = true;
      check->maybe_check_empty();
    }
    if (w.label == kForeignLabel) check->foreign_page_loaded();
    check->maybe_start();
  };
  auto previous_command = app.on_command;
  app.on_command = [check, previous_command](const std::string& label, const std::string& command) {
    if (previous_command) previous_command(label, command);
    check->report["commands"].push_back(label + ":" + command);
    check->maybe_start();
  };
  g_timeout_add(
      check->mode.rfind("bench", 0) == 0 ? kBenchLimitMs : kOverallLimitMs,
      [](gpointer data) -> gboolean {
        static_cast<SmokeCheck*>(data)->finish(3, "timed out waiting for the page");
        return G_SOURCE_REMOVE;
      },
      check);
  return true;
}

}  // namespace vm
