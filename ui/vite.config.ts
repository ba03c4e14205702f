import { defineConfig } from "vitest/config";
import { resolve } from "node:path";
import { loadSettings } from "./settings.ts";

const pages = ["index", "login", "grupos", "grupo"];

export default defineConfig({
  clearScreen: false,
  define: {
    __VELORO_SETTINGS__: JSON.stringify(loadSettings()),
  },
  server: { port: 1420, strictPort: true },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2022",
    rollupOptions: {
      input: Object.fromEntries(pages.map((p) => [p, resolve(import.meta.dirname, `${p}.html`)])),
    },
  },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.ts"],
    benchmark: { include: ["src/**/*.bench.ts"] },
  },
});
