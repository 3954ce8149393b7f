import { createContext, useCallback, useContext, useEffect, useRef, useState, type ReactNode } from "react";
import { Icon } from "../icons/Icon";
import { cx } from "./cx";
import "./kit.css";

export type ToastTone = "info" | "success" | "error";
export type ToastOptions = { persist: true } | { ms: number };
export type ToastFn = (message: string, tone?: ToastTone, options?: ToastOptions) => void;

/** How long a toast stays without options. */
export const toastErrorMs = 6_000;
export const toastMs = 2_800;

interface ToastItem {
  id: number;
  message: string;
  tone: ToastTone;
  dismissable: boolean;
}

const noToast: ToastFn = () => undefined;
const ToastContext = createContext<ToastFn>(noToast);

/** The toast function of the nearest provider; outside one it does nothing. */
export function useToast(): ToastFn {
  return useContext(ToastContext);
}

const toneIcon: Record<ToastTone, string> = { info: "info", success: "check", error: "alert" };

export function ToastProvider({ children }: { children: ReactNode }) {
  const [items, setItems] = useState<ToastItem[]>([]);
  const timers = useRef(new Map<number, ReturnType<typeof setTimeout>>());

  const remove = useCallback((id: number) => {
    const t = timers.current.get(id);
    if (t !== undefined) clearTimeout(t);
    timers.current.delete(id);
    setItems((list) => list.filter((x) => x.id !== id));
  }, []);

  const toast = useCallback<ToastFn>(
    (message, tone = "info", options) => {
      const id = Date.now() + Math.random();
      const persist = !!options && "persist" in options && options.persist === true;
      const given = !!options && "ms" in options && typeof options.ms === "number";
      const life = persist ? null : given ? (options as { ms: number }).ms : tone === "error" ? toastErrorMs : toastMs;
      setItems((list) => [...list, { id, message, tone, dismissable: persist || given }]);
      if (life !== null)
        timers.current.set(
          id,
          setTimeout(() => remove(id), life),
        );
    },
    [remove],
  );

  useEffect(() => {
    const pending = timers.current;
    return () => {
      for (const t of pending.values()) clearTimeout(t);
      pending.clear();
    };
  }, []);

  return (
    <ToastContext.Provider value={toast}>
      {children}
      <div className="vm-toast-stack reading-zoom" aria-live="polite">
        {items.map((t) => (
          <div key={t.id} className={cx("vm-toast", `vm-toast-${t.tone}`)} data-tone={t.tone}>
            <Icon name={toneIcon[t.tone]} size={14} />
            <span className="vm-toast-text">{t.message}</span>
            {t.dismissable ? (
              <button type="button" aria-label="Dismiss" className="vm-toast-dismiss" onClick={() => remove(t.id)}>
                <Icon name="x" size={12} />
              </button>
            ) : null}
          </div>
        ))}
      </div>
    </ToastContext.Provider>
  );
}
