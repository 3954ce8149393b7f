// @vitest-environment jsdom
import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { readStore, wrapStoreValue } from "../store/stores";
import { restartNameKey, workspaceFileText, workspacesEvent, type Workspace } from "./prefs/workspaces";
import { useWorkspaces, type UseWorkspacesArgs } from "./useWorkspaces";

const prefsKey = "tp:prefs";
const handover = restartNameKey(prefsKey);

// A chart as the hook sees it: its settings, and a restart that writes the look over
// the stored preferences the way the chart window does.
function chart(over: Partial<UseWorkspacesArgs> = {}) {
  const toasts: [string, string][] = [];
  const args: UseWorkspacesArgs = {
    capture: () => ({ view: "multi", periodMinutes: 30 }),
    apply: vi.fn(),
    toast: (m, k) => void toasts.push([m, k]),
    captureLook: () => ({ themeName: "calm" }),
    restart: vi.fn((look: Record<string, unknown>, name: string) => {
      localStorage.setItem(prefsKey, wrapStoreValue({ ...(readStore<object>(prefsKey) ?? {}), ...look }));
      localStorage.setItem(handover, name);
    }),
    restartNameKey: handover,
    ...over,
  };
  const hook = renderHook(() => useWorkspaces(args));
  return { args, toasts, hook, api: () => hook.result.current };
}

const stored = () => readStore<Workspace[]>("tp:workspaces");

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

describe("useWorkspaces", () => {
  it("saves under the typed name or the next free number, replacing a workspace of that name", () => {
    localStorage.setItem("tp:workspaces", wrapStoreValue([{ name: "Workspace 2", state: {} }]));
    const { api, toasts } = chart();
    const events = vi.fn();
    window.addEventListener(workspacesEvent, events);
    act(() => api().saveWorkspace());
    expect(stored()!.map((w) => w.name)).toEqual(["Workspace 2", "Workspace 3"]);
    expect(stored()![1].state).toEqual({ view: "multi", periodMinutes: 30, look: { themeName: "calm" } });
    expect(api().wsName).toBe("Workspace 3");
    act(() => api().setWsName("  Workspace 2 "));
    act(() => api().saveWorkspace());
    expect(stored()!.map((w) => w.name)).toEqual(["Workspace 2", "Workspace 3"]);
    expect(stored()![0].state.view).toBe("multi");
    expect(toasts).toEqual([
      ["Workspace “Workspace 3” saved", "success"],
      ["Workspace “Workspace 2” saved", "success"],
    ]);
    expect(events).toHaveBeenCalledTimes(2);
    window.removeEventListener(workspacesEvent, events);

    act(() => api().deleteWorkspace("Workspace 2"));
    expect(stored()!.map((w) => w.name)).toEqual(["Workspace 3"]);
    expect(api().wsName).toBe("");
  });

  it("an imported file cannot change the installation's settings, neither by apply nor by the look", async () => {
    localStorage.setItem(
      prefsKey,
      wrapStoreValue({ ibEndpoint: "127.0.0.1:4002", crashReports: false, watchSymbols: ["NQ"], themeName: "dark" }),
    );
    const { api, args, toasts } = chart();
    const hostile = {
      view: "composite",
      ibEndpoint: "203.0.113.9:4001",
      crashReports: true,
      feed: "rithmic",
      look: {
        themeName: "cb",
        ibEndpoint: "203.0.113.9:4001",
        crashReports: true,
        autoConnect: true,
        watchSymbols: [],
        timezone: "UTC",
      },
    };
    await act(() => api().importWorkspaceFile(new Blob([workspaceFileText("Shared", hostile)])));
    expect(toasts.at(-1)).toEqual(['Workspace "Shared" imported. Click it to load.', "success"]);
    expect(stored()![0].state).toEqual({ view: "composite", look: { themeName: "cb", timezone: "UTC" } });

    act(() => api().loadWorkspace("Shared"));
    expect(args.apply).toHaveBeenCalledWith({ view: "composite", look: { themeName: "cb", timezone: "UTC" } });
    expect(args.restart).toHaveBeenCalledWith({ themeName: "cb", timezone: "UTC" }, "Shared");
    expect(readStore(prefsKey)).toEqual({
      ibEndpoint: "127.0.0.1:4002",
      crashReports: false,
      watchSymbols: ["NQ"],
      themeName: "cb",
      timezone: "UTC",
    });
  });

  it("a workspace saved before the filter existed is filtered when it is loaded", () => {
    localStorage.setItem(
      "tp:workspaces",
      wrapStoreValue([
        { name: "Old", state: { view: "multi", autoConnect: true, look: { rthRemember: true, vaPercent: 68 } } },
      ]),
    );
    const { api, args } = chart();
    act(() => api().loadWorkspace("Old"));
    expect(args.apply).toHaveBeenCalledWith({ view: "multi", look: { vaPercent: 68 } });
    expect(args.restart).toHaveBeenCalledWith({ vaPercent: 68 }, "Old");
  });

  it("imports under a free name and refuses files that are not workspaces", async () => {
    const { api, toasts } = chart();
    const file = new Blob([workspaceFileText("Open", { view: "multi" })]);
    await act(() => api().importWorkspaceFile(file));
    await act(() => api().importWorkspaceFile(file));
    await act(() => api().importWorkspaceFile(file));
    expect(stored()!.map((w) => w.name)).toEqual(["Open", "Open (2)", "Open (3)"]);
    await act(() => api().importWorkspaceFile(new Blob(['{"kind":"other","state":{}}'])));
    await act(() => api().importWorkspaceFile(new Blob(["not json"])));
    expect(toasts.slice(-2)).toEqual([
      ["That file is not a Vellamont workspace", "error"],
      ["Could not read that workspace file", "error"],
    ]);
    expect(stored()).toHaveLength(3);
  });

  it("announces a workspace applied across a reload once, and presets the name", () => {
    localStorage.setItem(handover, "Morning");
    const { api, toasts, hook } = chart();
    expect(api().wsName).toBe("Morning");
    expect(localStorage.getItem(handover)).toBeNull();
    hook.rerender();
    expect(toasts).toEqual([["Workspace “Morning” loaded", "success"]]);
  });

  it("exports a workspace as a download and says where it went", () => {
    const urls: Blob[] = [];
    URL.createObjectURL = vi.fn((b: Blob) => (urls.push(b), "blob:x"));
    URL.revokeObjectURL = vi.fn();
    const clicked: string[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (this: HTMLAnchorElement) {
      clicked.push(this.download);
    });
    localStorage.setItem("tp:workspaces", wrapStoreValue([{ name: "My/Layout: 1", state: { view: "multi" } }]));
    const { api, toasts } = chart();
    act(() => api().exportWorkspace("My/Layout: 1"));
    act(() => api().exportCurrent());
    expect(clicked).toEqual(["vellamont-workspace-My_Layout_1.json", "vellamont-workspace-Current_layout.json"]);
    expect(urls[0].type).toBe("application/json");
    expect(toasts).toEqual([
      ['Workspace "My/Layout: 1" saved to Downloads', "success"],
      ['Workspace "Current layout" saved to Downloads', "success"],
    ]);
  });

  it("a save that storage refuses changes nothing and says so", () => {
    const { api, toasts } = chart();
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    act(() => api().saveWorkspace());
    expect(api().workspaces).toEqual([]);
    expect(toasts).toEqual([["There is no room left in the program's storage, so the change was not saved.", "error"]]);
  });
});
