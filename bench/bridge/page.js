// The bridge benchmark's page side: runs in the program's main page, through
// the front end's own bridge client (the check hooks), each case beside a
// page-local reference. bridge_bench.cpp evaluates this file and calls
// runBenchCase(name, opts), which answers the case's figures.

/* exported runBenchCase */
async function runBenchCase(name, opts) {
  for (let i = 0; i < 200 && !window.__vmChecks; i++) await new Promise((r) => setTimeout(r, 50));
  const hooks = window.__vmChecks;
  const db = "sqlite:vellamont-history.db";
  const now = () => performance.now();

  // The page's clock ticks in whole milliseconds (WebKit coarsens it), so the
  // short round trips are timed by the core, from when each call reaches the
  // window thread; the page-local references are timed here as a mean over many.
  async function meanMs(n, fn) {
    const t0 = now();
    for (let i = 0; i < n; i++) await fn();
    return (now() - t0) / n;
  }

  const cases = {
    // Back-to-back pings: the core times each from the arrival of one to the next.
    async ping({ n }) {
      for (let i = 0; i < n; i++) await hooks.invoke("ping");
      const localMeanMs = await meanMs(200000, () => new Promise((resolve) => resolve("TolvaneProfile core online")));
      return { localMeanMs };
    },

    // Each event is answered at once with a ping, which the core times against
    // the event's sending: an upper bound of the event's own delivery.
    async eventsListen() {
      window.__benchOff = await hooks.listen("vm-bench-tick", () => void hooks.invoke("ping"));
      return { listening: true };
    },
    async eventsCollect() {
      window.__benchOff();
      // Reference: one hop of the page's own event loop (a message on a channel).
      const ch = new MessageChannel();
      const n = 20000;
      const t0 = now();
      await new Promise((done) => {
        let got = 0;
        ch.port1.onmessage = () => (++got < n ? ch.port2.postMessage(0) : done());
        ch.port2.postMessage(0);
      });
      ch.port1.close();
      return { localMeanMs: (now() - t0) / n };
    },

    // A large answer: rows of a select, as a history read gives them.
    async answer({ rows }) {
      const t0 = now();
      const got = await hooks.invoke("plugin:sql|select", {
        db,
        values: [rows],
        query:
          "WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r WHERE i < ?1) " +
          "SELECT i, printf('%.100c', 'x') AS s FROM r",
      });
      const bridgeMs = now() - t0;
      // Reference: the page taking apart a text of the same answer.
      const text = JSON.stringify({ ok: true, value: got });
      const t1 = now();
      JSON.parse(text);
      return { bridgeMs, localMs: now() - t1, bytes: text.length, rows: got.length };
    },

    // A large request: a text the core only measures.
    async request({ bytes }) {
      const big = "y".repeat(bytes);
      const t0 = now();
      const got = await hooks.invoke("plugin:sql|select", { db, values: [big], query: "SELECT length(?1) AS n" });
      const bridgeMs = now() - t0;
      if (got[0].n !== bytes) throw new Error("the request arrived cut");
      // Reference: the page making the call's text and taking it apart again.
      const t1 = now();
      JSON.parse(
        JSON.stringify({ cmd: "plugin:sql|select", args: { db, values: [big], query: "SELECT length(?1) AS n" } }),
      );
      return { bridgeMs, localMs: now() - t1, bytes };
    },

    async blob({ bytes }) {
      const t0 = now();
      const got = await hooks.invoke("plugin:sql|select", { db, values: [bytes], query: "SELECT randomblob(?1) AS b" });
      const bridgeMs = now() - t0;
      const text = JSON.stringify({ ok: true, value: got });
      const t1 = now();
      JSON.parse(text);
      return { bridgeMs, localMs: now() - t1, replyBytes: text.length, kind: typeof got[0].b };
    },
  };

  if (!hooks) throw new Error("the page has no check hooks");
  await hooks.invoke("plugin:sql|load", { db });
  return await cases[name](opts);
}
