// A tiny static file server for the built pages, on 127.0.0.1 (a free port unless one is given).
import { createServer } from "node:http";
import { readFile, stat } from "node:fs/promises";
import path from "node:path";

const types = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".json": "application/json",
  ".png": "image/png",
  ".svg": "image/svg+xml",
  ".woff2": "font/woff2",
  ".ico": "image/x-icon",
};

/**
 * mounts: [[url prefix, folder], ...]; the longest matching prefix serves.
 * posts: {path: handler}: a POST to the path hands its JSON body to the handler,
 * whose result is answered as JSON.
 */
export async function startStaticServer(mounts, port = 0, posts = {}) {
  const sorted = [...mounts].sort((a, b) => b[0].length - a[0].length);
  const server = createServer(async (req, res) => {
    try {
      const url = new URL(req.url ?? "/", "http://127.0.0.1");
      const pathname = decodeURIComponent(url.pathname);
      const post = posts[pathname];
      if (post !== undefined) {
        if (req.method !== "POST") return send(res, 405, "POST only");
        const chunks = [];
        for await (const c of req) chunks.push(c);
        const answer = await post(JSON.parse(Buffer.concat(chunks).toString("utf8") || "null"));
        res.writeHead(200, { "content-type": "application/json", "cache-control": "no-store" });
        return res.end(JSON.stringify(answer));
      }
      const mount = sorted.find(([prefix]) => pathname === prefix.replace(/\/$/, "") || pathname.startsWith(prefix));
      if (!mount) return send(res, 404, "not found");
      const [prefix, folder] = mount;
      let rel = pathname.slice(prefix.length);
      if (rel === "" || rel.endsWith("/")) rel += "index.html";
      const file = path.resolve(folder, rel);
      if (file !== folder && !file.startsWith(folder + path.sep)) return send(res, 403, "forbidden");
      const info = await stat(file).catch(() => null);
      if (!info || !info.isFile()) return send(res, 404, "not found");
      const body = await readFile(file);
      res.writeHead(200, {
        "content-type": types[path.extname(file)] ?? "application/octet-stream",
        "cache-control": "no-store",
      });
      res.end(body);
    } catch (e) {
      send(res, 500, String(e));
    }
  });
  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, "127.0.0.1", resolve);
  });
  const bound = server.address().port;
  return {
    origin: `http://127.0.0.1:${bound}`,
    close: () =>
      new Promise((resolve) => {
        server.close(() => resolve());
        server.closeAllConnections();
      }),
  };
}

function send(res, status, text) {
  res.writeHead(status, { "content-type": "text/plain; charset=utf-8" });
  res.end(text);
}
