import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import {
  gridToolPalette,
  lineCategoryTools,
  magnetTitle,
  nextMagnet,
  railWraps,
  type MagnetMode,
  type PaletteCategory,
} from "./palette";
import { RailIcon } from "./railIcons";
import "./drawings.css";

export interface DrawingRailProps {
  tool: string;
  onTool: (tool: string) => void;
  magnet: MagnetMode;
  onMagnet: (m: MagnetMode) => void;
  stayInMode: boolean;
  onStayInMode: (on: boolean) => void;
  lockAll: boolean;
  onLockAll: (on: boolean) => void;
  hideAll: boolean;
  onHideAll: (on: boolean) => void;
  /** "Remove all drawings": the window asks before it empties every chart's list. */
  onRemoveAll: () => void;
  footer?: ReactNode;
}

const onOff = (on: boolean) => (on ? "on" : "off");

/** The grid's drawing rail: the tool for every chart, the grid-wide drawing switches and the board's footer. */
export function DrawingRail(p: DrawingRailProps) {
  const rail = useRef<HTMLElement>(null);
  const top = useRef<HTMLDivElement>(null);
  const foot = useRef<HTMLDivElement>(null);
  const [open, setOpen] = useState<string | null>(null);
  const [wrapped, setWrapped] = useState(false);
  const hasFooter = p.footer !== undefined && p.footer !== null;

  useLayoutEffect(() => {
    const r = rail.current;
    if (!r) return;
    const measure = () => {
      const cs = getComputedStyle(r);
      const inner = r.clientHeight - parseFloat(cs.paddingTop || "0") - parseFloat(cs.paddingBottom || "0");
      setWrapped(railWraps(top.current?.offsetHeight ?? 0, foot.current?.offsetHeight ?? 0, inner, hasFooter));
    };
    measure();
    const obs = new ResizeObserver(measure);
    obs.observe(r);
    if (top.current) obs.observe(top.current);
    if (foot.current) obs.observe(foot.current);
    return () => obs.disconnect();
  }, [hasFooter]);

  useEffect(() => {
    if (open === null) return;
    const onDown = (e: PointerEvent) => {
      if (!rail.current?.contains(e.target as Node)) setOpen(null);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") setOpen(null);
    };
    document.addEventListener("pointerdown", onDown, true);
    window.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("pointerdown", onDown, true);
      window.removeEventListener("keydown", onKey);
    };
  }, [open]);

  const choose = (tool: string) => {
    p.onTool(tool);
    setOpen(null);
  };

  return (
    <nav
      ref={rail}
      className={`vm-draw-rail${wrapped ? " vm-draw-rail-wrapped" : ""}`}
      aria-label="Drawing tools"
      data-wrapped={wrapped ? "true" : "false"}
    >
      <div ref={top} className="vm-draw-rail-top">
        <RailButton
          name="Cursor"
          title="Cursor: select and move"
          icon="cursor"
          active={p.tool === "cursor"}
          onClick={() => choose("cursor")}
        />
        {gridToolPalette.map((c) => (
          <div key={c.key} className="vm-draw-rail-cat">
            <RailButton
              name={c.label}
              title={open === c.key ? undefined : `${c.label}: ${c.hint}`}
              icon={c.key}
              active={c.key === "lines" && lineCategoryTools.has(p.tool)}
              expanded={open === c.key}
              chevron
              onClick={() => setOpen((o) => (o === c.key ? null : c.key))}
            />
            {open === c.key ? <Flyout category={c} tool={p.tool} onChoose={choose} /> : null}
          </div>
        ))}
        <RailButton
          name="Eraser"
          title="Eraser: click a drawing to remove"
          icon="eraser"
          active={p.tool === "eraser"}
          onClick={() => choose("eraser")}
        />
        <div className="vm-draw-rail-sep" role="separator" />
        <RailButton
          name="Magnet"
          title={magnetTitle(p.magnet)}
          icon="magnet"
          active={p.magnet !== "off"}
          data={{ "data-magnet": p.magnet }}
          onClick={() => p.onMagnet(nextMagnet(p.magnet))}
        />
        <RailButton
          name="Stay in drawing mode"
          title={`Stay in drawing mode: ${onOff(p.stayInMode)}`}
          icon="stay"
          active={p.stayInMode}
          onClick={() => p.onStayInMode(!p.stayInMode)}
        />
        <RailButton
          name="Lock all drawings"
          title={`Lock all drawings: ${onOff(p.lockAll)}`}
          icon="lock"
          active={p.lockAll}
          onClick={() => p.onLockAll(!p.lockAll)}
        />
        <RailButton
          name="Hide all drawings"
          title={`Hide all drawings: ${onOff(p.hideAll)}`}
          icon={p.hideAll ? "eyeOff" : "eye"}
          active={p.hideAll}
          onClick={() => p.onHideAll(!p.hideAll)}
        />
        <RailButton
          name="Remove all drawings"
          title="Remove all drawings (every chart)"
          icon="trash"
          onClick={p.onRemoveAll}
        />
      </div>
      {hasFooter ? (
        <div ref={foot} className="vm-draw-rail-foot">
          {p.footer}
        </div>
      ) : null}
    </nav>
  );
}

interface RailButtonProps {
  name: string;
  title: string | undefined;
  icon: string;
  active?: boolean;
  expanded?: boolean;
  chevron?: boolean;
  data?: Record<string, string>;
  onClick: () => void;
}

function RailButton({ name, title, icon, active, expanded, chevron, data, onClick }: RailButtonProps) {
  return (
    <button
      type="button"
      className={`vm-draw-rail-btn${active ? " vm-draw-rail-btn-active" : ""}${expanded ? " vm-draw-rail-btn-open" : ""}`}
      aria-label={name}
      title={title}
      aria-pressed={active ?? undefined}
      aria-expanded={expanded}
      onClick={onClick}
      {...data}
    >
      <RailIcon name={icon} />
      {chevron ? (
        <span className="vm-draw-rail-chev">
          <RailIcon name="chevron" size={7} />
        </span>
      ) : null}
    </button>
  );
}

function Flyout({
  category,
  tool,
  onChoose,
}: {
  category: PaletteCategory;
  tool: string;
  onChoose: (tool: string) => void;
}) {
  return (
    <div className="vm-grid-flyout" role="menu" aria-label={category.label}>
      {category.groups.map((g) => (
        <div key={g.header} className="vm-grid-flyout-group" role="group" aria-label={g.header}>
          <div className="vm-grid-flyout-head">{g.header}</div>
          {g.tools.map((t) =>
            t.id === null ? (
              <button key={t.label} type="button" role="menuitem" className="vm-grid-flyout-item" disabled>
                <span>{t.label}</span>
                <span className="vm-grid-flyout-soon">soon</span>
              </button>
            ) : (
              <button
                key={t.id}
                type="button"
                role="menuitem"
                className={`vm-grid-flyout-item${t.id === tool ? " vm-grid-flyout-item-active" : ""}`}
                aria-current={t.id === tool ? "true" : undefined}
                data-tool={t.id}
                onClick={() => onChoose(t.id!)}
              >
                <span>{t.label}</span>
                {t.kbd ? <kbd className="vm-grid-flyout-kbd">{t.kbd}</kbd> : null}
              </button>
            ),
          )}
        </div>
      ))}
    </div>
  );
}
