// The aliases that put the bench page on React's profiling build: react-dom/client
// becomes react-dom/profiling (so that <Profiler> reports in a production bundle),
// and react and react-dom are this checkout's own.
import path from "node:path";
import { frontPackageDir } from "../lib/browser.mjs";

export const profilingAlias = () => [
  // The most specific first: the client entry becomes the profiling build.
  { find: /^react-dom\/client$/, replacement: path.join(frontPackageDir("react-dom"), "profiling.js") },
  { find: /^react-dom(\/.*)?$/, replacement: `${frontPackageDir("react-dom")}$1` },
  { find: /^react(\/.*)?$/, replacement: `${frontPackageDir("react")}$1` },
];
