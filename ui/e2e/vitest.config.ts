import { availableParallelism } from "node:os";
import { defineConfig } from "vitest/config";

// Browser tests start their own Chromium and gateway (tools/testbed) from Node, and
// build the pages for it: each file takes about two cores while it starts.
// So as many files run at once as there are pairs of cores, between one and
// four, whatever the machine: the suite's pace is its own choice.
const workers = Math.max(1, Math.min(4, Math.floor(availableParallelism() / 2)));

export default defineConfig({
  test: {
    environment: "node",
    include: ["e2e/**/*.test.ts"],
    testTimeout: 60_000,
    hookTimeout: 120_000,
    maxWorkers: workers,
  },
});
