// @vitest-environment jsdom
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { feedsKey, patchFeeds, readFeeds, type FeedId } from "../../feeds/feeds-record";
import { feedLight, type FeedConnState, type FeedPresence } from "../../feeds/presence";
import { ConnectionRow, type ConnectionRowProps } from "./ConnectionRow";
import { saveIbEndpoint } from "./ConnectionRowFor";
import { feedNameEvent, setShowFeedName, showFeedName, showFeedNameKey } from "./feed-name";
import { FeedPill } from "./FeedPill";

const off: FeedPresence = { ib: false, databento: false, rithmic: false };

function row(feed: FeedId, live: FeedConnState, o: Partial<ConnectionRowProps> = {}) {
  const presence = o.presence ?? off;
  const props: ConnectionRowProps = {
    feed,
    phase: feedLight(feed, live, presence),
    live,
    presence,
    desktop: true,
    auto: { on: undefined, onChange: vi.fn() },
    nowMs: Date.UTC(2026, 2, 17, 15),
    endpoint: "",
    onConnect: vi.fn(),
    onConnectWithKey: vi.fn(),
    onDisconnect: vi.fn(),
    onCancel: vi.fn(),
    onCheckAgain: vi.fn(),
    onEditKey: vi.fn(),
    onRemoveKey: feed === "databento" ? vi.fn() : undefined,
    onCancelKeyEdit: vi.fn(),
    onSaveEndpoint: feed === "ib" ? vi.fn() : undefined,
    ...o,
  };
  const view = render(<ConnectionRow {...props} />);
  return { props, view, el: view.container.querySelector("[data-feed-row]") as HTMLElement };
}

describe("connection rows", () => {
  it("shows IB connected by another window as on, with Disconnect and no port", () => {
    const { el, props } = row("ib", { phase: "off" }, { presence: { ...off, ib: true } });
    expect(el.dataset.phase).toBe("on");
    expect(within(el).getByText("Connected")).toBeTruthy();
    fireEvent.click(within(el).getByRole("button", { name: "Disconnect" }));
    expect(props.onDisconnect).toHaveBeenCalled();
  });

  it("asks about connecting at launch until the record has an entry, then shows the switch", () => {
    const onChange = vi.fn();
    const live: FeedConnState = { phase: "on", port: 4002 };
    const presence = { ...off, ib: true };
    const { view } = row("ib", live, { presence, auto: { on: undefined, onChange } });
    expect(screen.getByText("Connect to IB Gateway automatically when Vellamont opens?")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Yes" }));
    expect(onChange).toHaveBeenCalledWith(true);
    view.unmount();
    row("ib", live, { presence, auto: { on: true, onChange } });
    expect(screen.getByText("Connected on port 4002")).toBeTruthy();
    expect(screen.queryByText(/automatically when Vellamont opens/)).toBeNull();
    fireEvent.click(screen.getByRole("switch", { name: "Connect when Vellamont opens" }));
    expect(onChange).toHaveBeenLastCalledWith(false);
  });

  it("outside the program a Databento row has no key field", () => {
    row("databento", { phase: "off", keySaved: null }, { desktop: false });
    expect(screen.getByText("Available in the desktop app.")).toBeTruthy();
    expect(screen.queryByLabelText("Your Databento API key")).toBeNull();
  });

  it("asks for a key, blocks an empty one, and sends the trimmed key", () => {
    const { props } = row("databento", { phase: "off", keySaved: false });
    expect(
      screen.getByText("Find it at https://databento.com under API keys. It stays on this computer."),
    ).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Connect" }));
    expect(screen.getByRole("status").textContent).toBe("Paste your Databento key first.");
    expect(props.onConnectWithKey).not.toHaveBeenCalled();
    const field = screen.getByLabelText("Your Databento API key") as HTMLInputElement;
    expect(field.type).toBe("password");
    fireEvent.change(field, { target: { value: "  db-abc " } });
    fireEvent.keyDown(field, { key: "Enter" });
    expect(props.onConnectWithKey).toHaveBeenCalledWith("db-abc");
    expect(screen.queryByRole("button", { name: "Cancel" })).toBeNull();
  });

  it("offers the key links under a saved key unless an under-line is given", () => {
    const { view } = row("databento", { phase: "off", keySaved: true });
    expect(screen.getByText("Key saved on this computer")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Remove key" })).toBeTruthy();
    view.unmount();
    row("databento", { phase: "off", keySaved: true }, { underLine: "Last used for ES · key saved" });
    expect(screen.getByText("Last used for ES · key saved")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Change key" })).toBeNull();
  });

  it("notes the old key while a replaced key still streams", () => {
    row(
      "databento",
      { phase: "on", ready: true, keySaved: true, oldKeyStreaming: true },
      { presence: { ...off, databento: true } },
    );
    expect(
      screen.getByText("New key saved. Live data still uses your old key until you press Disconnect, then Connect."),
    ).toBeTruthy();
  });

  it("a failed IB row shows the guide without its own pointers, and its own support line", () => {
    const probe = { host: "127.0.0.1", ports: [4002, 7497].map((port) => ({ port, tcp: "refused" })) };
    const { el, props } = row("ib", { phase: "failed", error: "refused", probe, retrying: true, checking: true });
    expect(el.dataset.phase).toBe("failed");
    expect(within(el).getByText("IB Gateway is not running or is not logged in.")).toBeTruthy();
    const steps = within(el)
      .getAllByRole("listitem")
      .map((li) => li.textContent ?? "");
    expect(steps.length).toBe(2);
    expect(steps.some((s) => s.startsWith("Still stuck?") || s.startsWith("The full guide is at"))).toBe(false);
    expect(within(el).getByText("Trying again every 5 seconds.")).toBeTruthy();
    const check = within(el).getByRole("button", { name: "Checking..." }) as HTMLButtonElement;
    expect(check.disabled).toBe(true);
    const mail = within(el).getByRole("link", { name: "support@tolvanetraders.com" }) as HTMLAnchorElement;
    expect(mail.href).toMatch(/^mailto:support@tolvanetraders\.com\?subject=Vellamont%20connection%20report&body=/);
    expect(mail.parentElement?.textContent).toBe("Still stuck? Email the report to support@tolvanetraders.com.");
    fireEvent.click(within(el).getByRole("button", { name: "Stop trying" }));
    expect(props.onCancel).toHaveBeenCalled();
  });

  it("opens the gateway field from its link and saves what is typed", () => {
    const { props } = row("ib", { phase: "off" });
    fireEvent.click(screen.getByRole("button", { name: "Gateway on another computer or port?" }));
    const field = screen.getByRole("textbox", { name: "Gateway address" });
    fireEvent.change(field, { target: { value: "10.0.0.5:4001" } });
    fireEvent.click(screen.getByRole("button", { name: "Use" }));
    expect(props.onSaveEndpoint).toHaveBeenCalledWith("10.0.0.5:4001");
  });
});

describe("the gateway address and the feed-name setting", () => {
  beforeEach(() => localStorage.clear());

  it("removes the address for blanks and writes nothing for the same address", () => {
    saveIbEndpoint(" 10.0.0.5:4001 ");
    expect(readFeeds().ibEndpoint).toBe("10.0.0.5:4001");
    const seen = vi.fn();
    window.addEventListener("vm-feeds", seen);
    saveIbEndpoint("10.0.0.5:4001");
    expect(seen).not.toHaveBeenCalled();
    saveIbEndpoint("   ");
    expect(readFeeds().ibEndpoint).toBeUndefined();
    expect(JSON.parse(localStorage.getItem(feedsKey)!).data).toEqual({});
    window.removeEventListener("vm-feeds", seen);
    patchFeeds({ onboarded: true });
  });

  it("stores the feed-name switch as plain text and tells the window only on a change", () => {
    const seen = vi.fn();
    window.addEventListener(feedNameEvent, seen);
    expect(showFeedName()).toBe(true);
    setShowFeedName(true);
    expect(seen).not.toHaveBeenCalled();
    setShowFeedName(false);
    expect(localStorage.getItem(showFeedNameKey)).toBe("0");
    expect(showFeedName()).toBe(false);
    expect(seen).toHaveBeenCalledTimes(1);
    localStorage.setItem(showFeedNameKey, "junk");
    expect(showFeedName()).toBe(true);
    window.removeEventListener(feedNameEvent, seen);
  });
});

describe("feed pill", () => {
  afterEach(() => vi.restoreAllMocks());

  it("with tone off and no name shows the dot and off, and a Connect button", () => {
    const onConnections = vi.fn();
    render(
      <FeedPill
        feed="ib"
        ticker="ES"
        tone="off"
        statusLine="IB Gateway is not connected"
        feeds={[]}
        onPick={vi.fn()}
        onConnections={onConnections}
        showName={false}
      />,
    );
    const pill = screen.getByRole("button", { name: "Feed: IB Gateway, off" });
    expect(pill.textContent).toBe("off");
    expect(pill.dataset.tone).toBe("off");
    fireEvent.click(screen.getByRole("button", { name: "Connect" }));
    expect(onConnections).toHaveBeenCalled();
  });

  it("picks a pickable feed, sends the rest to Connections, and closes on Escape", () => {
    const onPick = vi.fn();
    const onConnections = vi.fn();
    const onDoctor = vi.fn();
    render(
      <FeedPill
        feed="databento"
        ticker="NQ"
        tone="trouble"
        statusLine="No trades for 2 minutes"
        feeds={[
          { id: "databento", current: true, pickable: true, status: "live" },
          { id: "ib", current: false, pickable: false, status: "not connected" },
        ]}
        onPick={onPick}
        onConnections={onConnections}
        onDoctor={onDoctor}
      />,
    );
    const pill = screen.getByRole("button", { name: "Feed: Databento, No trades for 2 minutes" });
    fireEvent.click(pill);
    const menu = screen.getByRole("menu", { name: "Read NQ from" });
    expect(
      within(menu)
        .getByRole("menuitemradio", { name: /● Databento/ })
        .getAttribute("aria-checked"),
    ).toBe("true");
    fireEvent.click(within(menu).getByRole("menuitemradio", { name: /IB Gateway/ }));
    expect(onConnections).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole("menu")).toBeNull();
    fireEvent.click(pill);
    fireEvent.click(screen.getByRole("menuitem", { name: /Open Connection Doctor/ }));
    expect(onDoctor).toHaveBeenCalled();
    fireEvent.click(pill);
    fireEvent.click(screen.getByRole("menuitemradio", { name: /Databento/ }));
    expect(onPick).toHaveBeenCalledWith("databento");
    fireEvent.click(pill);
    act(() => {
      window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }));
    });
    expect(screen.queryByRole("menu")).toBeNull();
  });
});
