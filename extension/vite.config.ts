import { readdirSync, readFileSync, statSync, writeFileSync, mkdirSync } from "node:fs";
import { join, relative, resolve } from "node:path";
import { zipSync } from "fflate";
import type { Plugin } from "vite";
import { defineConfig } from "vitest/config";
import { loadSettings } from "../ui/settings.ts";
import { extensionManifest } from "./manifest.ts";

const here = import.meta.dirname;
const pkg = JSON.parse(readFileSync(join(here, "package.json"), "utf8")) as { version: string };
const ICON_SIZES = [16, 32, 48, 128];

// The manifest and the product's icons go beside the bundle; the finished
// folder (the one that loads unpacked) is also packed as the store's zip.
function extensionPackage(): Plugin {
  let outDir = "";
  return {
    name: "veloro-extension-package",
    configResolved(config) {
      outDir = resolve(config.root, config.build.outDir);
    },
    generateBundle() {
      this.emitFile({ type: "asset", fileName: "manifest.json", source: JSON.stringify(extensionManifest(pkg.version, ICON_SIZES), null, 2) });
      for (const size of ICON_SIZES) {
        this.emitFile({ type: "asset", fileName: `icons/${size}.png`, source: readFileSync(join(here, `../icons/${size}x${size}.png`)) });
      }
    },
    closeBundle() {
      const files: Record<string, Uint8Array> = {};
      const walk = (dir: string) => {
        for (const name of readdirSync(dir).sort()) {
          const path = join(dir, name);
          if (statSync(path).isDirectory()) walk(path);
          else files[relative(outDir, path)] = readFileSync(path);
        }
      };
      walk(outDir);
      const releaseDir = process.env.VELORO_EXTENSION_RELEASE_DIR ?? join(here, "release");
      mkdirSync(releaseDir, { recursive: true });
      writeFileSync(join(releaseDir, `veloro-extension-${pkg.version}.zip`), zipSync(files, { level: 9 }));
    },
  };
}

export default defineConfig({
  clearScreen: false,
  base: "./",
  define: {
    __VELORO_GATEWAY_BASE_URL__: JSON.stringify(loadSettings().gatewayBaseUrl),
  },
  resolve: {
    // The shared design tokens live in ui/ and import the bundled fonts by
    // package name; here they come from this package's own node_modules.
    alias: Object.fromEntries(
      ["inter", "jetbrains-mono", "space-grotesk"].map((font) => [
        `@fontsource-variable/${font}`,
        join(here, "node_modules/@fontsource-variable", font),
      ]),
    ),
  },
  plugins: [extensionPackage()],
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2022",
    modulePreload: false,
    // Readable code for the store's review; the size hardly matters in a package.
    minify: false,
    rollupOptions: {
      input: {
        popup: join(here, "popup.html"),
        offscreen: join(here, "offscreen.html"),
        background: join(here, "src/background.ts"),
        worklet: join(here, "src/audio/captureWorklet.ts"),
      },
      output: {
        entryFileNames: "[name].js",
        chunkFileNames: "chunks/[name]-[hash].js",
        assetFileNames: "assets/[name]-[hash][extname]",
      },
    },
  },
  test: {
    environment: "node",
    include: ["src/**/*.test.ts"],
  },
});
