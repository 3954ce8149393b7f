// Init-script entry of the browser tests: installs the fake core before any page
// script runs, with the configuration the test put in `__VM_FAKE_CONFIG__`, and leaves
// it on `window.__vmFake` for the test to script, inspect and emit events through.

import { installFakeCore, type FakeCoreConfig } from "../../frontend/core/testing/fakeCore";

const host = window as unknown as { __VM_FAKE_CONFIG__?: FakeCoreConfig; __vmFake?: unknown };
host.__vmFake = installFakeCore(window, host.__VM_FAKE_CONFIG__ ?? {});
