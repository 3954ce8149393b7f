// @vitest-environment jsdom
import { render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { installFakeCore, type FakeCore } from "../../core/testing/fakeCore";
import { listenMenu, type MenuTable } from "./menu-bridge";
import { useMenuTable } from "./use-menu";

let fake: FakeCore | null = null;
afterEach(() => {
  fake?.uninstall();
  fake = null;
});

const settle = () => new Promise((r) => setTimeout(r, 0));

describe("listenMenu", () => {
  it("does nothing outside the program", async () => {
    const off = await listenMenu(() => ({}));
    expect(typeof off).toBe("function");
    off();
  });

  it("runs the handler of the current table for each click and ignores other ids", async () => {
    fake = installFakeCore(window);
    const seen: string[] = [];
    let table: MenuTable = { about: () => seen.push("about v1") };
    const off = await listenMenu(() => table);
    fake.emit("vm-menu", "about");
    table = { about: () => seen.push("about v2") };
    fake.emit("vm-menu", "about");
    fake.emit("vm-menu", "settings");
    fake.emit("vm-menu", 42);
    off();
    expect(fake.emit("vm-menu", "about")).toBe(false);
    expect(seen).toEqual(["about v1", "about v2"]);
  });
});

function Holder({ table, on }: { table: MenuTable; on: boolean }) {
  useMenuTable(table, on);
  return null;
}

describe("useMenuTable", () => {
  it("ends a subscription that was still on its way when the holder left", async () => {
    fake = installFakeCore(window);
    const seen: string[] = [];
    const view = render(<Holder table={{ about: () => seen.push("about") }} on />);
    view.unmount();
    await settle();
    expect(fake.listening.has("vm-menu")).toBe(false);
    expect(fake.emit("vm-menu", "about")).toBe(false);
    expect(seen).toEqual([]);
  });

  it("holds the table only while on", async () => {
    fake = installFakeCore(window);
    const seen: string[] = [];
    const table = { about: () => seen.push("about") };
    const view = render(<Holder table={table} on={false} />);
    await settle();
    expect(fake.listening.has("vm-menu")).toBe(false);
    view.rerender(<Holder table={table} on />);
    await settle();
    fake.emit("vm-menu", "about");
    view.rerender(<Holder table={table} on={false} />);
    await settle();
    expect(fake.listening.has("vm-menu")).toBe(false);
    expect(seen).toEqual(["about"]);
  });
});
