// Builds the application's pages into a directory of the caller's, against
// the settings in this process's environment, as `vite build` would.
//
//   node ui/scripts/build-pages.mjs <outDir> <stateDir>
//
// Vite keeps a project's state (its caches and the lock by which `vite build`
// refuses a second build of the same project) in the config's cacheDir. Tests
// build the pages many times at once, each against a gateway of its own, so
// each build is given a state directory of its own rather than the project's
// shared one.
import { resolve } from "node:path";
import { createBuilder } from "vite";

const [outDir, stateDir] = process.argv.slice(2);
if (!outDir || !stateDir) {
  console.error("usage: build-pages.mjs <outDir> <stateDir>");
  process.exit(2);
}
const uiDir = resolve(import.meta.dirname, "..");
const builder = await createBuilder({
  root: uiDir,
  configFile: resolve(uiDir, "vite.config.ts"),
  cacheDir: resolve(stateDir),
  logLevel: "warn",
  build: { outDir: resolve(outDir), emptyOutDir: true },
});
await builder.buildApp();
