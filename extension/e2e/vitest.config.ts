import { defineConfig } from "vitest/config";

// Each file starts its own X server, Chromium and testbed (our gateway with
// the provider stand-ins), and builds the extension for it.
export default defineConfig({
  test: {
    environment: "node",
    include: ["e2e/**/*.test.ts"],
    testTimeout: 90_000,
    hookTimeout: 120_000,
    maxWorkers: 2,
  },
});
