import { execFile } from "node:child_process";
import { mkdir, mkdtemp, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { extname, join, resolve } from "node:path";
import { promisify } from "node:util";
import { chromium, type BrowserContext, type Page } from "playwright-core";
import { startTestbed, type Testbed, type TestbedOptions } from "../../tools/testbed/src/index.js";
import { loadSettings } from "../settings";
import { installFakeShell, type FakeHost } from "./fakeShell";
import { speechRecording } from "./recording";

const run = promisify(execFile);
const uiDir = resolve(import.meta.dirname, "..");
export const ORIGIN = "http://localhost:1420";

const CONTENT_TYPES: Record<string, string> = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".woff2": "font/woff2",
};

// The page as it looks now, where VELORO_E2E_SCREENSHOTS names a directory
// for a person to look at.
export async function saveScreenshot(page: Page, name: string, options: { fullPage?: boolean } = {}): Promise<void> {
  const dir = process.env.VELORO_E2E_SCREENSHOTS;
  if (!dir) return;
  await mkdir(dir, { recursive: true });
  await page.screenshot({ path: join(dir, name), ...options });
}

export interface BuiltPages {
  workDir: string;
  distDir: string;
  close(): Promise<void>;
}

// The pages as the app ships them, built into a directory of the test's own
// against the given settings, with a Vite project state of the build's own.
export async function buildPages(env: Record<string, string> = {}): Promise<BuiltPages> {
  const workDir = await mkdtemp(join(tmpdir(), "veloro-paginas-"));
  const distDir = join(workDir, "dist");
  await run(process.execPath, [join(uiDir, "scripts/build-pages.mjs"), distDir, join(workDir, "vite")], {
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

export interface OverlayInChromium {
  gateway: Testbed;
  pages: BuiltPages;
  context: BrowserContext;
  page: Page;
  // Samples in the speech handed to the fake host (0 without).
  recordingSamples: number;
  close(): Promise<void>;
}

export interface OverlayOptions {
  gateway?: TestbedOptions;
  // Speech handed to the fake host once, to be played as its frames later.
  speech?: { text: string; padBeforeSec: number; padAfterSec: number };
}

// The overlay page as the app ships it, built against a gateway of
// the test's own, open in Chromium with the fake host bridge.
export async function openOverlayInChromium(options: OverlayOptions = {}): Promise<OverlayInChromium> {
  const gateway = await startTestbed({ credential: loadSettings().sessionCredential, ...options.gateway });
  const pages = await buildPages({ VELORO_GATEWAY_BASE_URL: gateway.baseUrl, VELORO_STT_STREAMING_URL: gateway.sttUrl });
  const context = await launchBrowser(pages);
  await context.addInitScript(installFakeShell);
  // The first-run tutorial would cover part of the panel; it has tests of its own.
  await context.addInitScript(() => localStorage.setItem("veloro.tutorialDone", "true"));
  const page = await context.newPage();
  await page.goto(`${ORIGIN}/index.html`);
  let recordingSamples = 0;
  if (options.speech) {
    const { text, padBeforeSec, padAfterSec } = options.speech;
    const recording = await speechRecording(pages.workDir, text, padBeforeSec, padAfterSec);
    await page.evaluate((samples) => (window as unknown as { __fakeHost: FakeHost }).__fakeHost.load(samples), Array.from(recording));
    recordingSamples = recording.length;
  }
  return {
    gateway,
    pages,
    context,
    page,
    recordingSamples,
    async close() {
      await context.close();
      await gateway.close();
      await pages.close();
    },
  };
}
