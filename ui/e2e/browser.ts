import { execFile } from "node:child_process";
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { extname, join, resolve } from "node:path";
import { promisify } from "node:util";
import { chromium, type BrowserContext } from "playwright-core";

const run = promisify(execFile);
const uiDir = resolve(import.meta.dirname, "..");
export const ORIGIN = "http://localhost:1420";

const CONTENT_TYPES: Record<string, string> = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".woff2": "font/woff2",
};

export interface BuiltPages {
  workDir: string;
  distDir: string;
  close(): Promise<void>;
}

// The pages as the app ships them, built into a directory of the test's own
// against the given settings.
export async function buildPages(env: Record<string, string> = {}): Promise<BuiltPages> {
  const workDir = await mkdtemp(join(tmpdir(), "veloro-paginas-"));
  const distDir = join(workDir, "dist");
  await run(process.execPath, [join(uiDir, "node_modules/vite/bin/vite.js"), "build", "--outDir", distDir, "--emptyOutDir", "--logLevel", "warn"], {
    cwd: uiDir,
    env: { ...process.env, ...env },
  });
  return { workDir, distDir, close: () => rm(workDir, { recursive: true, force: true }) };
}

// Debian's Chromium with a profile of its own, serving the built pages at
// the development origin.
export async function launchBrowser(pages: BuiltPages, viewport = { width: 1280, height: 800 }): Promise<BrowserContext> {
  const context = await chromium.launchPersistentContext(join(pages.workDir, `perfil-${Date.now()}`), {
    executablePath: process.env.VELORO_CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    viewport,
    // A Brazilian user's webview: the microphone is then transcribed as pt-BR.
    locale: "pt-BR",
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      // The page is served by the test itself, so Chromium cannot tell it
      // is on this machine and would hold it to the rules for public sites.
      "--disable-features=LocalNetworkAccessChecks",
    ],
  });
  await context.route(`${ORIGIN}/**`, async (route) => {
    const path = new URL(route.request().url()).pathname;
    const file = join(pages.distDir, path === "/" ? "index.html" : path);
    await route.fulfill({ contentType: CONTENT_TYPES[extname(file)] ?? "application/octet-stream", body: await readFile(file) });
  });
  return context;
}
