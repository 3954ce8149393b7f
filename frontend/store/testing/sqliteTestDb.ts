// Test support: the history cache database on real SQLite (better-sqlite3) with
// the program's own migrations. Imported by tests only.

import Database from "better-sqlite3";
import type { SqlPort } from "../historyCache";
import type { SqlValue } from "../../core/sqlFacility";
import { nativeMigrations } from "./nativeMigrations.mjs";

export { nativeMigrations };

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
