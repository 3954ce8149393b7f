// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { InvokeFn } from "../core/core";
import { rithmicServers, rithmicTestSystem, rithmicTestUrl } from "../feeds/rithmic-guidance";
import type { RithmicLogin } from "./chartFeeds";
import { RithmicBlock } from "./RithmicBlock";
import { loginProblem, noSavedLogin } from "./rithmicBlock";

beforeEach(() => localStorage.clear());
afterEach(cleanup);

function fakeInvoke(o: { saved?: Record<string, unknown>; systems: Record<string, string[]> }) {
  const calls: [string, Record<string, unknown> | undefined][] = [];
  let saved = o.saved ?? { saved: false };
  const invoke = (async (cmd: string, args?: Record<string, unknown>) => {
    calls.push([cmd, args]);
    if (cmd === "rth_creds_status") return saved;
    if (cmd === "rth_creds_clear") {
      saved = { saved: false };
      return null;
    }
    if (cmd === "rth_list_systems") {
      const names = o.systems[String(args?.url ?? "")];
      if (names === undefined) throw new Error("The gateway did not answer.");
      return { systems: names, aggregated: [] };
    }
    throw new Error(`Command ${cmd} not found`);
  }) as InvokeFn;
  return { invoke, calls };
}

const field = (name: string) => screen.getByLabelText(name) as HTMLInputElement;

describe("the Rithmic block", () => {
  it("offers the gateway's systems, passes the typed login with remember, and keeps no password", async () => {
    const broker = rithmicServers.find((s) => s.url !== rithmicTestUrl) ?? rithmicServers[0];
    const { invoke, calls } = fakeInvoke({
      systems: { [rithmicServers[0].url]: ["Rithmic 01", "Apex"], [broker.url]: ["Rithmic 01", "Apex"] },
    });
    const logins: RithmicLogin[] = [];
    render(<RithmicBlock invoke={invoke} onConnect={(l) => logins.push(l)} />);
    await waitFor(() => expect(calls.some(([c]) => c === "rth_list_systems")).toBe(true));
    fireEvent.change(screen.getByLabelText("Gateway"), { target: { value: broker.url } });
    await waitFor(() => expect(document.querySelectorAll("datalist option").length).toBeGreaterThan(1));
    const offered = [...document.querySelectorAll("datalist option")].map((o) => o.getAttribute("value"));
    expect(offered).toEqual(expect.arrayContaining(["Rithmic 01", "Apex"]));

    fireEvent.change(field("System"), { target: { value: "Apex" } });
    fireEvent.change(field("User name"), { target: { value: " trader7 " } });
    fireEvent.change(field("Password"), { target: { value: "s3cret pass" } });
    fireEvent.click(screen.getByRole("button", { name: "Connect" }));
    expect(logins).toEqual([
      { user: "trader7", password: "s3cret pass", systemName: "Apex", url: broker.url, remember: true },
    ]);
    // The field is cleared and nothing of the password is kept in the page's storage.
    expect(field("Password").value).toBe("");
    const stored = Object.keys(localStorage).map((k) => localStorage.getItem(k) ?? "");
    expect(stored.some((v) => v.includes("s3cret"))).toBe(false);
  });

  it("asks only the saved login's gateway for its systems, never the first one listed", async () => {
    const own = "wss://127.0.0.1:4443";
    const { invoke, calls } = fakeInvoke({
      saved: { saved: true, user: "trader7", systemName: "Rithmic 01", url: own },
      systems: { [own]: ["Rithmic 01"] },
    });
    render(<RithmicBlock invoke={invoke} onConnect={() => undefined} />);
    await screen.findByText("trader7");
    await waitFor(() => expect(calls.some(([c]) => c === "rth_list_systems")).toBe(true));
    expect((screen.getByLabelText("Gateway") as HTMLSelectElement).value).toBe(own);
    expect(calls.filter(([c]) => c === "rth_list_systems").map(([, a]) => a?.url)).toEqual([own]);
  });

  it("fills from the saved login, connects with it without a password, and forgets it", async () => {
    const { invoke, calls } = fakeInvoke({
      saved: { saved: true, user: "trader7", systemName: rithmicTestSystem, url: rithmicTestUrl },
      systems: {},
    });
    const logins: RithmicLogin[] = [];
    render(<RithmicBlock invoke={invoke} onConnect={(l) => logins.push(l)} />);
    await screen.findByText("trader7");
    expect(field("User name").value).toBe("trader7");
    expect(field("System").value).toBe(rithmicTestSystem);
    expect(await screen.findByText(/did not list its systems: The gateway did not answer/)).toBeTruthy();

    fireEvent.click(screen.getByRole("checkbox"));
    fireEvent.click(screen.getByRole("button", { name: "Connect" }));
    expect(logins[0]).toMatchObject({ user: "trader7", password: "", remember: false });

    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Forget login" }));
    });
    await screen.findByText("No login saved on this computer.");
    expect(calls.filter(([c]) => c === "rth_creds_clear").length).toBe(1);
  });

  it("tells a missing field before anything is sent", async () => {
    const { invoke } = fakeInvoke({ systems: {} });
    const logins: RithmicLogin[] = [];
    render(
      <RithmicBlock
        invoke={invoke}
        reason="Rithmic rejected the login: bad password"
        onConnect={(l) => logins.push(l)}
      />,
    );
    expect(screen.getByRole("alert").textContent).toBe("Rithmic rejected the login: bad password");
    fireEvent.change(field("User name"), { target: { value: "trader7" } });
    fireEvent.click(screen.getByRole("button", { name: "Connect" }));
    expect(logins).toEqual([]);
    expect(await screen.findByText("No saved Rithmic login on this computer. Enter your password.")).toBeTruthy();
  });
});

describe("the login checks", () => {
  const form = { url: "wss://r.example.test", systemName: "Apex", user: "a", password: "p", remember: true };
  const saved = { saved: true, user: "b", systemName: "Apex", url: "wss://r.example.test" };
  it.each<[string, Parameters<typeof loginProblem>[0], Parameters<typeof loginProblem>[1], string | null]>([
    ["a complete login", form, noSavedLogin, null],
    [
      "an address that is not wss",
      { ...form, url: "ws://r.example.test" },
      noSavedLogin,
      "The Rithmic gateway address must start with wss://.",
    ],
    [
      "a password without a user",
      { ...form, user: " " },
      noSavedLogin,
      "Enter your Rithmic username and password first.",
    ],
    ["a password without a system", { ...form, systemName: "" }, noSavedLogin, "Pick a Rithmic system first."],
    [
      "another user than the saved one",
      { ...form, password: "" },
      saved,
      "Enter the password for a. The saved Rithmic login is for b.",
    ],
    ["the saved login", { ...form, user: "", password: "" }, saved, null],
    [
      "nothing typed, nothing saved",
      { ...form, user: "", password: "" },
      noSavedLogin,
      "Enter your Rithmic username and password first.",
    ],
  ])("%s", (_name, f, s, problem) => expect(loginProblem(f, s)).toBe(problem));
});
