import { describe, expect, it } from "vitest";
import {
  adaptColor,
  adaptTheme,
  calmTheme,
  chartThemeColorKeys,
  chartThemes,
  colorblindTheme,
  darkTheme,
  effectiveChartTheme,
  formatColor,
  parseColor,
  shellCssVars,
  themeIdOf,
} from "./themes";

describe("parseColor", () => {
  it.each([
    ["#abc", { r: 0xaa, g: 0xbb, b: 0xcc, a: 1 }],
    ["  #00FF36 ", { r: 0, g: 255, b: 54, a: 1 }],
    ["#ff000080", { r: 255, g: 0, b: 0, a: 128 / 255 }],
    ["rgb(1, 2, 3)", { r: 1, g: 2, b: 3, a: 1 }],
    ["RGBA(10.5,20,30,0.25)", { r: 10.5, g: 20, b: 30, a: 0.25 }],
    ["rgba(1, x, , 0.5)", { r: 1, g: 0, b: 0, a: 0.5 }],
    ["rgb()", { r: 0, g: 0, b: 0, a: 1 }],
    // An alpha that cannot be read is opaque; one outside 0..1 is held inside it.
    ["rgba(1, 2, 3, oops)", { r: 1, g: 2, b: 3, a: 1 }],
    ["rgba(1, 2, 3, )", { r: 1, g: 2, b: 3, a: 1 }],
    ["rgba(1, 2, 3, 7)", { r: 1, g: 2, b: 3, a: 1 }],
    ["rgba(1, 2, 3, -2)", { r: 1, g: 2, b: 3, a: 0 }],
  ])("%s", (text, want) => {
    expect(parseColor(text)).toEqual(want);
  });

  it.each(["#abcd", "#abcde", "#ggg", "hsl(0, 100%, 50%)", "red", "", "rgb(1,2,3", 5, null])(
    "%s is unreadable",
    (text) => {
      expect(parseColor(text)).toBeNull();
    },
  );
});

describe("formatColor", () => {
  it.each([
    [{ r: 255, g: 0, b: 54, a: 1 }, "#ff0036"],
    [{ r: 300, g: -4, b: 10.6, a: 2 }, "#ff000b"],
    [{ r: 10, g: 10, b: 10, a: 0.22 }, "rgba(10, 10, 10, 0.22)"],
    [{ r: 1, g: 2, b: 3, a: 0.12345 }, "rgba(1, 2, 3, 0.123)"],
    [{ r: 1, g: 2, b: 3, a: 0.1 }, "rgba(1, 2, 3, 0.1)"],
    [{ r: 1, g: 2, b: 3, a: 0 }, "rgba(1, 2, 3, 0)"],
  ])("%o -> %s", (rgba, want) => {
    expect(formatColor(rgba)).toBe(want);
  });

  it("never writes NaN, whatever the alpha text said", () => {
    const adapted = adaptColor("rgba(250, 250, 250, nope)", "light");
    expect(adapted).toBe("#050505");
    expect(adaptColor("rgba(250, 250, 250, nope)", "grey")).not.toContain("NaN");
  });
});

describe("adaptColor", () => {
  it.each([
    // light: near-neutral colours turn around, saturated ones stay
    ["#000000", "light", "#ffffff"],
    ["#8a8a8a", "light", "#757575"],
    ["rgba(245, 245, 245, 0.22)", "light", "rgba(10, 10, 10, 0.22)"],
    ["#00ff36", "light", "#00ff36"],
    ["rgba(255, 255, 255, 0.5)", "light", "rgba(0, 0, 0, 0.5)"],
    // a spread of exactly 50 is still neutral; 51 is not
    ["rgb(100, 150, 120)", "light", "#9b6987"],
    ["rgb(100, 151, 120)", "light", "rgb(100, 151, 120)"],
    // grey: the brightness
    ["#00ff36", "grey", "#9c9c9c"],
    ["#ff0000", "grey", "#4c4c4c"],
    ["rgba(255, 0, 0, 0.5)", "grey", "rgba(76, 76, 76, 0.5)"],
    // dark and unknown modes leave every colour as it is
    ["#8a8a8a", "dark", "#8a8a8a"],
    ["#8a8a8a", "sepia", "#8a8a8a"],
    // unreadable colours and the empty text stay as they are
    ["#abcd", "light", "#abcd"],
    ["#abcd", "grey", "#abcd"],
    ["hsl(0, 0%, 50%)", "light", "hsl(0, 0%, 50%)"],
    ["hsl(0, 0%, 50%)", "grey", "hsl(0, 0%, 50%)"],
    ["", "grey", ""],
  ])("%s in %s -> %s", (color, mode, want) => {
    expect(adaptColor(color, mode)).toBe(want);
  });
});

describe("themes", () => {
  it("has 38 colour fields in every built-in theme, all readable", () => {
    expect(chartThemeColorKeys).toHaveLength(38);
    for (const theme of [darkTheme, calmTheme, colorblindTheme]) {
      expect(Object.keys(theme)).toHaveLength(39);
      for (const k of chartThemeColorKeys) expect(parseColor(theme[k]), `${theme.name}.${k}`).not.toBeNull();
    }
  });

  it("CB safe is Dark with 13 fields changed", () => {
    const changed = chartThemeColorKeys.filter((k) => colorblindTheme[k] !== darkTheme[k]);
    expect(changed).toHaveLength(13);
    expect(colorblindTheme.name).toBe("CB safe");
  });

  it.each([
    ["dark", "Dark"],
    ["calm", "Calm"],
    ["cb", "CB safe"],
    ["neon", "Dark"],
    [undefined, "Dark"],
  ])("theme key %s selects %s", (key, name) => {
    expect(chartThemes[themeIdOf(key)].name).toBe(name);
  });

  it("adapts a theme: itself in dark mode, one adapted copy per mode otherwise", () => {
    expect(adaptTheme(darkTheme, "dark")).toBe(darkTheme);
    const light = adaptTheme(darkTheme, "light");
    expect(light).toBe(adaptTheme(darkTheme, "light"));
    expect(light.name).toBe("Dark");
    expect(light.bg).toBe("#ffffff");
    expect(light.textMuted).toBe("#757575");
    expect(light.volumeBar).toBe("rgba(10, 10, 10, 0.22)");
    expect(light.poc).toBe("#00ff36");
    expect(adaptTheme(darkTheme, "grey").poc).toBe("#9c9c9c");
  });

  it("lays the user's colours over the theme before adapting, and answers the same object for the same inputs", () => {
    const overrides = { vwap: "#ff9300", bg: "#ffffff", bogus: "#123456", text: 5 };
    const t = effectiveChartTheme("calm", overrides, "light");
    expect(t.vwap).toBe("#ff9300");
    expect(t.bg).toBe("#000000");
    expect(t.text).toBe(adaptColor(calmTheme.text, "light"));
    expect((t as unknown as Record<string, unknown>).bogus).toBeUndefined();
    expect(effectiveChartTheme("calm", overrides, "light")).toBe(t);
    expect(effectiveChartTheme("nope", null, "dark")).toBe(darkTheme);
  });
});

describe("shellCssVars", () => {
  it("starts from Dark and adapts to the shell mode", () => {
    expect(shellCssVars("dark")).toEqual({
      "--color-abyss": "#000000",
      "--color-deck": "#070707",
      "--color-deck-2": "#000000",
      "--color-swell": "#1c1c1c",
      "--color-mist": "#8a8a8a",
      "--color-fog": "#ffffff",
      "--color-gold": "#e8b04b",
      "--color-brass": "#c8902f",
      "--color-sea": "#35c5d8",
      "--color-kelp": "#3ecf8e",
      "--color-blood": "#f0556f",
    });
    const light = shellCssVars("light");
    expect(light["--color-abyss"]).toBe("#ffffff");
    expect(light["--color-fog"]).toBe("#000000");
    expect(light["--color-gold"]).toBe("#e8b04b");
  });
});
