// Lets plain Node load the gateway's TypeScript, for the end-to-end tests and
// the benchmarks that start the testbed: node --import <this file> test.mjs.
// The loader is the gateway's own (its tsx), so there is one version of it.
import { createRequire } from "node:module";
import { pathToFileURL } from "node:url";

const gateway = createRequire(new URL("../../gateway/package.json", import.meta.url));
await import(pathToFileURL(gateway.resolve("tsx")).href);
