import { defineConfig } from "vitest/config";

// Browser tests start their own Chromium and local gateway from Node.
export default defineConfig({
  test: {
    environment: "node",
    include: ["e2e/**/*.test.ts"],
    testTimeout: 60_000,
    hookTimeout: 120_000,
  },
});
