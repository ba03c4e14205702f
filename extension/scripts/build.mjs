// Builds the extension into a directory of the caller's, against the settings
// in this process's environment, as `npm run build` would.
//
//   node extension/scripts/build.mjs <outDir> <stateDir>
//
// Vite keeps a project's state (its caches and the lock by which a second
// build of the same project is refused) in the config's cacheDir; tests build
// the extension against a gateway of their own, each with a state directory
// of its own. The store's zip goes to VELORO_EXTENSION_RELEASE_DIR.
import { resolve } from "node:path";
import { build } from "vite";

const [outDir, stateDir] = process.argv.slice(2);
if (!outDir || !stateDir) {
  console.error("usage: build.mjs <outDir> <stateDir>");
  process.exit(2);
}
const root = resolve(import.meta.dirname, "..");
await build({
  root,
  configFile: resolve(root, "vite.config.ts"),
  cacheDir: resolve(stateDir),
  logLevel: "warn",
  build: { outDir: resolve(outDir), emptyOutDir: true },
});
