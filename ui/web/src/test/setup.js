import { cleanup } from "@testing-library/react";
import { afterEach } from "vitest";

// Every test starts with an empty document and without the shell's bridge.
afterEach(() => {
  cleanup();
  delete window.__BRIVOLA__;
});
