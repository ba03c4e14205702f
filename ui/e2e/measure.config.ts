import { defineConfig } from "vitest/config";

// Measurements of the built page in Chromium, run by scripts/bench, not by
// the tests.
export default defineConfig({
  test: {
    environment: "node",
    include: ["e2e/**/*.measure.ts"],
    testTimeout: 300_000,
    hookTimeout: 120_000,
  },
});
