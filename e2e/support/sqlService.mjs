// The browser tests' stand-in for the shell's SQL facility: one SQLite database
// (better-sqlite3, in a temporary file so that it reports write-ahead logging as
// the program's does) per session id a test names, migrated with the program's own
// migrations on first use. The fake core forwards "plugin:sql|..." calls here.

import { mkdtempSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { nativeMigrations } from "../../frontend/store/testing/nativeMigrations.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const requireFront = createRequire(path.resolve(here, "../../frontend/package.json"));
const Database = requireFront("better-sqlite3");

export function createSqlService() {
  const folder = mkdtempSync(path.join(tmpdir(), "vm-e2e-sql-"));
  const sessions = new Map();

  function database(session) {
    let db = sessions.get(session);
    if (db === undefined) {
      db = new Database(path.join(folder, `${sessions.size + 1}.db`));
      for (const m of nativeMigrations()) db.exec(m);
      sessions.set(session, db);
    }
    return db;
  }

  // $N parameters bound by number, as the facility binds them; booleans as 0 and 1.
  function bind(query, values) {
    const plain = (values ?? []).map((v) => (typeof v === "boolean" ? Number(v) : v));
    return /\$\d/.test(query) ? [Object.fromEntries(plain.map((v, i) => [String(i + 1), v]))] : plain;
  }

  function run(session, cmd, args) {
    const db = database(session);
    switch (cmd) {
      case "plugin:sql|load":
        return args.db;
      case "plugin:sql|execute": {
        const values = args.values ?? [];
        if (values.length === 0 && !/\$\d|\?/.test(args.query)) {
          db.exec(args.query);
          return { rowsAffected: 0, lastInsertId: 0 };
        }
        const r = db.prepare(args.query).run(...bind(args.query, values));
        return { rowsAffected: r.changes, lastInsertId: Number(r.lastInsertRowid) };
      }
      case "plugin:sql|select": {
        const stmt = db.prepare(args.query);
        const values = args.values ?? [];
        return values.length === 0 ? stmt.all() : stmt.all(...bind(args.query, values));
      }
      case "plugin:sql|close":
        return true;
      default:
        throw new Error(`Command ${cmd} not found`);
    }
  }

  return {
    /** One call: {session, cmd, args} -> {ok, value} or {ok: false, error}. */
    handle(body) {
      try {
        const { session, cmd, args } = body ?? {};
        if (typeof session !== "string" || session === "") throw new Error("no SQL session named");
        return { ok: true, value: run(session, String(cmd), args ?? {}) };
      } catch (e) {
        return { ok: false, error: e instanceof Error ? e.message : String(e) };
      }
    },
    close() {
      for (const db of sessions.values()) db.close();
      sessions.clear();
      rmSync(folder, { recursive: true, force: true });
    },
  };
}
