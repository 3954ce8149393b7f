import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

// The page is served from the program's own scheme; every asset path is absolute.
export default defineConfig({
  root: import.meta.dirname,
  base: "/",
  plugins: [react()],
  build: {
    outDir: "../dist",
    emptyOutDir: true,
    target: "es2022",
    sourcemap: false,
    assetsInlineLimit: 0,
  },
  server: { port: 1420, strictPort: true },
  test: {
    globals: true,
    environment: "node",
    // A guard against hangs, not a speed goal: the heavier analytics tables take a few
    // seconds alone and several times that on a loaded two-core machine.
    testTimeout: 30_000,
    include: ["**/*.test.ts", "**/*.test.tsx"],
    exclude: ["node_modules/**", "../dist/**"],
  },
});
