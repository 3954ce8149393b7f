// Test support: the history cache database on real SQLite (better-sqlite3) with
// the program's own migrations. Imported by tests only.

import Database from "better-sqlite3";
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import type { SqlPort } from "../historyCache";
import type { SqlValue } from "../../core/sqlFacility";

// The migrations exactly as the program registers them, read from the native
// source so that there is one copy of the schema.
export function nativeMigrations(): string[] {
  const src = readFileSync(
    join(dirname(fileURLToPath(import.meta.url)), "../../../src/facilities/cache_migrations.cpp"),
    "utf8",
  );
  const out: string[] = [];
  for (const v of [1, 2, 3, 4]) {
    const at = src.indexOf(`kV${v} =`);
    if (at < 0) throw new Error(`migration ${v} not found`);
    let i = at + `kV${v} =`.length;
    let text = "";
    for (;;) {
      while (/\s/.test(src[i])) i += 1;
      if (src[i] === ";") break;
      if (src[i] !== '"') throw new Error(`unexpected ${src[i]} in migration ${v}`);
      i += 1;
      while (src[i] !== '"') {
        if (src[i] === "\\") {
          const e = src[i + 1];
          text += e === "n" ? "\n" : e;
          i += 2;
        } else {
          text += src[i];
          i += 1;
        }
      }
      i += 1;
    }
    out.push(text);
  }
  return out;
}

export interface Sent {
  query: string;
  values: readonly SqlValue[];
}

// better-sqlite3 behind the facility's interface: $N parameters bound by number,
// positional ? ones in order, every statement recorded.
export function sqlitePort(db: Database.Database): SqlPort & { sent: Sent[] } {
  const sent: Sent[] = [];
  const plain = (values: readonly SqlValue[]) => values.map((v) => (typeof v === "boolean" ? Number(v) : v));
  const bind = (query: string, values: readonly SqlValue[]) =>
    /\$\d/.test(query) ? [Object.fromEntries(plain(values).map((v, i) => [String(i + 1), v]))] : plain(values);
  return {
    sent,
    async execute(query, values = []) {
      sent.push({ query, values });
      db.prepare(query).run(...bind(query, values));
      return null;
    },
    async select<T>(query: string, values: readonly SqlValue[] = []) {
      sent.push({ query, values });
      const stmt = db.prepare(query);
      return (values.length === 0 ? stmt.all() : stmt.all(...bind(query, values))) as T[];
    },
  };
}

export function migrated(file = ":memory:"): Database.Database {
  const db = new Database(file);
  for (const m of nativeMigrations()) db.exec(m);
  return db;
}
