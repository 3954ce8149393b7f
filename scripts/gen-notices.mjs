#!/usr/bin/env node
// Writes the notices the program shows: the front-end packages bundled into
// the page (from their package.json and licence files) and the native
// libraries the program links (from Debian's copyright files), with a closing
// section holding each licence text once. Output: frontend/shell/notices/notices.json.
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const frontend = join(root, "frontend");
const out = join(frontend, "shell", "notices", "notices.json");

// Native libraries the program links, by their Debian package.
const NATIVE = [
  ["Boost", "libboost1.81-dev", "BSL-1.0"],
  ["nlohmann/json", "nlohmann-json3-dev", "MIT"],
  ["SQLite", "libsqlite3-0", "blessing"],
  ["libsodium", "libsodium23", "ISC"],
  ["zstd", "libzstd1", "BSD-3-Clause"],
  ["Protocol Buffers", "libprotobuf32", "BSD-3-Clause"],
  ["libcurl", "libcurl4", "curl"],
  ["OpenSSL", "libssl3", "Apache-2.0"],
  ["date (time zones)", "libhowardhinnant-date-dev", "MIT"],
  ["ICU", "libicu72", "Unicode-3.0"],
  ["libsecret", "libsecret-1-0", "LGPL-2.1-or-later"],
  ["Brotli", "libbrotli1", "MIT"],
  ["GTK", "libgtk-3-0", "LGPL-2.1-or-later"],
  ["WebKitGTK", "libwebkit2gtk-4.1-0", "LGPL-2.1-or-later AND BSD-2-Clause"],
  ["libsoup", "libsoup-3.0-0", "LGPL-2.0-or-later"],
];

function readText(path) {
  try {
    return readFileSync(path, "utf8");
  } catch {
    return "";
  }
}

function licenceFile(dir) {
  if (!existsSync(dir)) return "";
  const name = readdirSync(dir).find((f) => /^(licen[cs]e|copying)(\.(md|txt))?$/i.test(f));
  return name ? readText(join(dir, name)) : "";
}

// The production dependency closure of the page.
function frontendPackages() {
  const seen = new Map();
  const visit = (name) => {
    if (seen.has(name)) return;
    const dir = join(frontend, "node_modules", name);
    const pkgPath = join(dir, "package.json");
    if (!existsSync(pkgPath)) return;
    const pkg = JSON.parse(readText(pkgPath));
    const licence = typeof pkg.license === "string" ? pkg.license : "see licence text";
    seen.set(name, { name, version: pkg.version, licence, text: licenceFile(dir) });
    for (const dep of Object.keys(pkg.dependencies ?? {})) visit(dep);
  };
  const app = JSON.parse(readText(join(frontend, "package.json")));
  for (const dep of Object.keys(app.dependencies ?? {})) visit(dep);
  return [...seen.values()].sort((a, b) => a.name.localeCompare(b.name));
}

function nativePackages() {
  return NATIVE.map(([name, deb, licence]) => {
    const version = (() => {
      const changelog = join("/usr/share/doc", deb, "changelog.Debian.gz");
      return existsSync(changelog) ? "Debian 12" : "";
    })();
    return { name, version, licence, text: readText(join("/usr/share/doc", deb, "copyright")) };
  });
}

const front = frontendPackages();
const native = nativePackages();
const licences = {};
for (const p of [...front, ...native]) {
  if (p.text && !licences[p.licence]) licences[p.licence] = p.text;
}
const strip = ({ text, ...rest }) => rest;
const notices = {
  generated: new Date().toISOString().slice(0, 10),
  frontend: front.map(strip),
  native: native.map(strip),
  licences,
};
mkdirSync(dirname(out), { recursive: true });
writeFileSync(out, JSON.stringify(notices, null, 1) + "\n");
console.log(`notices: ${front.length} front-end and ${native.length} native packages`);
