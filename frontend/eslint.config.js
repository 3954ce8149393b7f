// The front end's lint: typescript-eslint's recommended rules and React's two
// hooks rules over our TypeScript and JavaScript in frontend/, e2e/, bench/ and
// scripts/. `npm run lint` runs it; scripts/lint.test.mjs checks that it still
// catches a stale effect.
import path from "node:path";
import { defineConfig } from "eslint/config";
import tseslint from "typescript-eslint";
import reactHooks from "eslint-plugin-react-hooks";

// The config lives in frontend/ but covers its sibling folders too: every
// pattern below is relative to the repository's root. ESLint lints only files
// under the folder it starts from, so `npm run lint` starts it there (with -c).
const root = path.resolve(import.meta.dirname, "..");

export default defineConfig(
  {
    basePath: root,
    ignores: [
      "**/node_modules/",
      "dist/",
      "build*/",
      ".cache/",
      "test-results/",
      "frontend/public/",
      // Written by scripts/gen-notices.mjs at build time.
      "frontend/shell/notices/",
    ],
  },
  {
    basePath: root,
    files: ["{frontend,e2e,bench,scripts}/**/*.{ts,tsx,js,jsx,mjs,cjs}"],
    extends: [tseslint.configs.recommended],
    plugins: { "react-hooks": reactHooks },
    linterOptions: { reportUnusedDisableDirectives: "error" },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      // A missing dependency is a stale value: an error, not a warning. A value
      // read on purpose says why on its own line.
      "react-hooks/exhaustive-deps": "error",
      // Two deliberate forms here: a leading underscore names a parameter or
      // binding that is kept for its place (a callback's signature, an interface
      // method), and `const { dropped, ...rest } = record` copies a record without
      // some of its fields.
      "@typescript-eslint/no-unused-vars": [
        "error",
        {
          argsIgnorePattern: "^_",
          varsIgnorePattern: "^_",
          caughtErrorsIgnorePattern: "^_",
          destructuredArrayIgnorePattern: "^_",
          ignoreRestSiblings: true,
        },
      ],
    },
  },
  {
    // A classic script that the native bridge benchmark evaluates in the page and
    // then calls by name: its top-level function is used from outside.
    basePath: root,
    files: ["bench/bridge/page.js"],
    languageOptions: { sourceType: "script" },
  },
  {
    // Playwright hands each fixture a callback that it names `use`; it is no
    // React hook, and this file holds no component.
    basePath: root,
    files: ["e2e/support/fixtures.ts"],
    rules: { "react-hooks/rules-of-hooks": "off" },
  },
);
