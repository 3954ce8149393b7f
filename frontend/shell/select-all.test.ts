// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { installSelectAllGuard, isSelectAllChord, isTextEntryTarget, type ChordLike } from "./select-all";

describe("isSelectAllChord", () => {
  const cases: [string, ChordLike, boolean][] = [
    ["Ctrl+A", { key: "a", code: "KeyA", ctrlKey: true }, true],
    ["Ctrl+A with Caps Lock", { key: "A", code: "KeyA", ctrlKey: true }, true],
    ["Cmd+A", { key: "a", code: "KeyA", metaKey: true }, true],
    ["A alone", { key: "a", code: "KeyA" }, false],
    ["Ctrl+Shift+A", { key: "A", code: "KeyA", ctrlKey: true, shiftKey: true }, false],
    ["Ctrl+Alt+A", { key: "a", code: "KeyA", ctrlKey: true, altKey: true }, false],
    ["Ctrl+B", { key: "b", code: "KeyB", ctrlKey: true }, false],
    ["Ctrl on the A key of a Cyrillic layout", { key: "ф", code: "KeyA", ctrlKey: true }, true],
    ["Ctrl on the A key of a Greek layout", { key: "α", code: "KeyA", ctrlKey: true }, true],
    // On AZERTY the A key types "q": that is Ctrl+Q, not select-all.
    ["Ctrl on the A key typing another Latin letter", { key: "q", code: "KeyA", ctrlKey: true }, false],
    ["Ctrl+A typed on the Q key of AZERTY", { key: "a", code: "KeyQ", ctrlKey: true }, true],
  ];
  it.each(cases)("%s", (_name, e, expected) => expect(isSelectAllChord(e)).toBe(expected));
});

describe("isTextEntryTarget", () => {
  const make = (html: string) => {
    document.body.innerHTML = html;
    return document.querySelector("#t")!;
  };
  const cases: [string, string, boolean][] = [
    ["a text field", '<input id="t">', true],
    ["a search field", '<input id="t" type="search">', true],
    ["a number field", '<input id="t" type="NUMBER">', true],
    ["a text area", '<textarea id="t"></textarea>', true],
    ["a checkbox", '<input id="t" type="checkbox">', false],
    ["a colour input", '<input id="t" type="color">', false],
    ["a range", '<input id="t" type="Range">', false],
    ["a button", '<button id="t">Go</button>', false],
    ["a chart label", '<div><span id="t">ES</span></div>', false],
    ["inside editable content", '<div contenteditable=""><b id="t">x</b></div>', true],
    ["inside content marked not editable", '<div contenteditable="false"><b id="t">x</b></div>', false],
  ];
  it.each(cases)("%s", (_name, html, expected) => expect(isTextEntryTarget(make(html))).toBe(expected));

  it("is false for what is not an element", () => {
    expect(isTextEntryTarget(window)).toBe(false);
    expect(isTextEntryTarget(document.createTextNode("x"))).toBe(false);
    expect(isTextEntryTarget(null)).toBe(false);
  });
});

describe("installSelectAllGuard", () => {
  const press = (target: EventTarget, init: KeyboardEventInit) => {
    const e = new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });
    target.dispatchEvent(e);
    return e;
  };

  it("cancels Ctrl+A outside text entry, keeps it in a field, and lets the key through", () => {
    installSelectAllGuard(window);
    document.body.innerHTML = '<button id="b">x</button><input id="i">';
    const seen: string[] = [];
    document.body.addEventListener("keydown", (e) => seen.push((e.target as Element).id));
    expect(press(document.getElementById("b")!, { key: "a", code: "KeyA", ctrlKey: true }).defaultPrevented).toBe(true);
    expect(press(document.getElementById("i")!, { key: "a", code: "KeyA", ctrlKey: true }).defaultPrevented).toBe(
      false,
    );
    expect(seen).toEqual(["b", "i"]);
  });

  it("adds one listener however often it is installed", () => {
    const added: string[] = [];
    const fake = {
      addEventListener: (type: string) => added.push(type),
    } as unknown as Window;
    installSelectAllGuard(fake);
    installSelectAllGuard(fake);
    expect(added).toEqual(["keydown"]);
    expect((fake as unknown as Record<string, unknown>).__vmSelectAllGuard).toBe(true);
  });
});
