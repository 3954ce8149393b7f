// Typed client of the shell's SQL facility ("plugin:sql|..."), the front end's
// only road to the history cache database.
//
// The core opens nothing but the databases it was configured with; the one the
// front end uses is HISTORY_DB_ADDRESS. `load` opens it (migrating it on the
// first opening in the program) and must come before the other calls.

import { invoke } from "./core";

/** A value bound to a numbered parameter ($1 is values[0]). Whole numbers bind as INTEGER, others as REAL. */
export type SqlValue = number | string | boolean | null;

/** One result row, keyed by column name (or the `AS` alias). */
export type SqlRow = Record<string, unknown>;

export interface ExecuteResult {
  rowsAffected: number;
  /** The rowid of the last row inserted into a rowid table by the call; 0 when none. */
  lastInsertId: number;
}

export const HISTORY_DB_ADDRESS = "sqlite:vellamont-history.db";

// JSON would turn NaN and the infinities into null and store a NULL unasked.
function checkedValues(values: readonly SqlValue[]): SqlValue[] {
  return values.map((v, i) => {
    if (typeof v === "number" && !Number.isFinite(v)) {
      throw new Error(`Value $${i + 1} is not a finite number.`);
    }
    return v;
  });
}

/** Opens a configured database; resolves to its address. */
export function load(db: string): Promise<string> {
  return invoke<string>("plugin:sql|load", { db });
}

/** Runs one or more statements (a transaction must begin and end in one call). */
export async function execute(db: string, query: string, values: readonly SqlValue[] = []): Promise<ExecuteResult> {
  const bound = checkedValues(values);
  return invoke<ExecuteResult>("plugin:sql|execute", { db, query, values: bound });
}

/** Runs one statement and resolves to its rows. */
export async function select<T extends SqlRow = SqlRow>(
  db: string,
  query: string,
  values: readonly SqlValue[] = [],
): Promise<T[]> {
  const bound = checkedValues(values);
  return invoke<T[]>("plugin:sql|select", { db, query, values: bound });
}

/** Closes one database, or every open one without an address; resolves to whether one was open. */
export function close(db?: string): Promise<boolean> {
  return invoke<boolean>("plugin:sql|close", db === undefined ? {} : { db });
}

/** An opened database with the calls bound to its address. */
export interface SqlDatabase {
  readonly address: string;
  execute(query: string, values?: readonly SqlValue[]): Promise<ExecuteResult>;
  select<T extends SqlRow = SqlRow>(query: string, values?: readonly SqlValue[]): Promise<T[]>;
  close(): Promise<boolean>;
}

/** Loads `db` and answers a handle on it. */
export async function openDatabase(db: string): Promise<SqlDatabase> {
  const address = await load(db);
  return {
    address,
    execute: (query, values) => execute(address, query, values),
    select: <T extends SqlRow = SqlRow>(query: string, values?: readonly SqlValue[]) =>
      select<T>(address, query, values),
    close: () => close(address),
  };
}
