import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { DATABENTO_KEY_SECRET, deleteSecret, getSecret, setSecret } from "./secretFacility";
import { HISTORY_DB_ADDRESS, close, execute, load, openDatabase, select } from "./sqlFacility";

interface Sent {
  cmd: string;
  args: Record<string, unknown>;
}

// A stand-in for the program's script-message handler: records each call and
// answers with the next queued reply text.
let sent: Sent[] = [];
let replies: string[] = [];

beforeEach(() => {
  sent = [];
  replies = [];
  (globalThis as Record<string, unknown>).window = {
    __VM_WINDOW__: { label: "main" },
    webkit: {
      messageHandlers: {
        vmcore: {
          postMessage: async (message: string) => {
            sent.push(JSON.parse(message) as Sent);
            return replies.shift() ?? JSON.stringify({ ok: true, value: null });
          },
        },
      },
    },
  };
});

afterEach(() => {
  delete (globalThis as Record<string, unknown>).window;
});

const ok = (value: unknown) => JSON.stringify({ ok: true, value });

describe("sql facility client", () => {
  it("sends the argument shapes the core decodes", async () => {
    replies.push(ok(HISTORY_DB_ADDRESS), ok({ rowsAffected: 2, lastInsertId: 0 }), ok([{ n: 2 }]), ok(true));
    expect(await load(HISTORY_DB_ADDRESS)).toBe(HISTORY_DB_ADDRESS);
    expect(await execute(HISTORY_DB_ADDRESS, "INSERT INTO meta (k, v) VALUES ($1, $2)", ["a", "b"])).toEqual({
      rowsAffected: 2,
      lastInsertId: 0,
    });
    expect(await select<{ n: number }>(HISTORY_DB_ADDRESS, "SELECT COUNT(*) AS n FROM meta")).toEqual([{ n: 2 }]);
    expect(await close()).toBe(true);
    expect(sent).toEqual([
      { cmd: "plugin:sql|load", args: { db: HISTORY_DB_ADDRESS } },
      {
        cmd: "plugin:sql|execute",
        args: { db: HISTORY_DB_ADDRESS, query: "INSERT INTO meta (k, v) VALUES ($1, $2)", values: ["a", "b"] },
      },
      {
        cmd: "plugin:sql|select",
        args: { db: HISTORY_DB_ADDRESS, query: "SELECT COUNT(*) AS n FROM meta", values: [] },
      },
      { cmd: "plugin:sql|close", args: {} },
    ]);
  });

  it("refuses a number JSON cannot carry instead of binding NULL", async () => {
    await expect(execute(HISTORY_DB_ADDRESS, "SELECT $1, $2", [1, Number.NaN])).rejects.toThrow(
      "Value $2 is not a finite number.",
    );
    expect(sent).toEqual([]);
  });

  it("rejects with the core's sentence", async () => {
    replies.push(
      JSON.stringify({ ok: false, error: "The database sqlite:vellamont-history.db is not loaded; load it first." }),
    );
    await expect(select(HISTORY_DB_ADDRESS, "SELECT 1")).rejects.toThrow(
      "The database sqlite:vellamont-history.db is not loaded; load it first.",
    );
  });

  it("binds a handle to the loaded address", async () => {
    replies.push(ok(HISTORY_DB_ADDRESS), ok([]), ok(true));
    const db = await openDatabase(HISTORY_DB_ADDRESS);
    expect(await db.select("SELECT v FROM meta WHERE k = $1", ["x"])).toEqual([]);
    expect(await db.close()).toBe(true);
    expect(sent.map((s) => s.cmd)).toEqual(["plugin:sql|load", "plugin:sql|select", "plugin:sql|close"]);
    expect(sent[2].args).toEqual({ db: HISTORY_DB_ADDRESS });
  });
});

describe("secret facility client", () => {
  it("gets, sets and deletes by name", async () => {
    replies.push(ok(null), ok(null), ok("key-1"), ok(null));
    expect(await getSecret(DATABENTO_KEY_SECRET)).toBeNull();
    await setSecret(DATABENTO_KEY_SECRET, "key-1");
    expect(await getSecret(DATABENTO_KEY_SECRET)).toBe("key-1");
    await deleteSecret(DATABENTO_KEY_SECRET);
    expect(sent).toEqual([
      { cmd: "plugin:secret|get", args: { name: "databento-api-key" } },
      { cmd: "plugin:secret|set", args: { name: "databento-api-key", value: "key-1" } },
      { cmd: "plugin:secret|get", args: { name: "databento-api-key" } },
      { cmd: "plugin:secret|delete", args: { name: "databento-api-key" } },
    ]);
  });
});
