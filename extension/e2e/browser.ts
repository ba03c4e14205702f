import { execFile, spawn, type ChildProcess } from "node:child_process";
import { once } from "node:events";
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { createServer } from "node:http";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { promisify } from "node:util";
import { chromium, type BrowserContext, type CDPSession, type Page } from "playwright-core";

const run = promisify(execFile);
const extensionDir = resolve(import.meta.dirname, "..");

// The shortcut the manifest gives the popup; pressed through the X server it
// is the user's own gesture, which lets the extension capture the tab.
export const POPUP_SHORTCUT = "alt+shift+v";

export interface Workspace {
  dir: string;
  close(): Promise<void>;
}

export async function workspace(): Promise<Workspace> {
  const dir = await mkdtemp(join(tmpdir(), "veloro-extensao-"));
  return { dir, close: () => rm(dir, { recursive: true, force: true }) };
}

// The extension as it ships, built against the given gateway base URL into
// the workspace, with a Vite state of its own.
export async function buildExtension(dir: string, gatewayBaseUrl: string): Promise<string> {
  const outDir = join(dir, "extensao");
  await run(process.execPath, [join(extensionDir, "scripts/build.mjs"), outDir, join(dir, "vite")], {
    cwd: extensionDir,
    env: { ...process.env, VELORO_GATEWAY_BASE_URL: gatewayBaseUrl, VELORO_EXTENSION_RELEASE_DIR: join(dir, "release") },
  });
  return outDir;
}

export interface Display {
  name: string;
  close(): Promise<void>;
}

// An X server of the test's own: Xvfb picks a free display and writes its
// number to the pipe once it accepts connections.
export async function startDisplay(): Promise<Display> {
  // -noreset: a server that resets when its last client leaves can lose its
  // listening socket, and the next client waits for ever.
  const xvfb: ChildProcess = spawn("Xvfb", ["-displayfd", "3", "-noreset", "-screen", "0", "1280x800x24", "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "ignore", "pipe"],
  });
  const number = await new Promise<string>((resolveNumber, reject) => {
    let text = "";
    xvfb.stdio[3]!.on("data", (chunk: Buffer) => {
      text += chunk.toString();
      if (text.includes("\n")) resolveNumber(text.trim());
    });
    xvfb.once("exit", (code) => reject(new Error(`Xvfb saiu (${code})`)));
  });
  return {
    name: `:${number}`,
    async close() {
      if (xvfb.exitCode !== null) return;
      xvfb.kill();
      await once(xvfb, "exit");
    },
  };
}

// A page that says something, over and over: espeak-ng's Portuguese voice in
// a WAV, played by an <audio> element.
export interface SpeechPage {
  url: string;
  close(): Promise<void>;
}

export async function startSpeechPage(dir: string, text: string, title: string): Promise<SpeechPage> {
  const own = await mkdtemp(join(dir, "pagina-"));
  const wav = join(own, "fala.wav");
  const padded = join(own, "fala-pausa.wav");
  await run("espeak-ng", ["-v", "pt-br", "-w", wav, text]);
  await run("sox", [wav, padded, "pad", "0", "0.6"]);
  const audio = await readFile(padded);
  // `?titulo=` gives a page of the same site another title.
  const html = (shown: string) => `<!doctype html><html lang="pt-BR"><head><meta charset="utf-8"><title>${shown}</title></head>
<body><h1>${shown}</h1><audio id="fala" src="/fala.wav" autoplay loop controls></audio></body></html>`;
  const server = createServer((req, res) => {
    const url = new URL(req.url ?? "/", "http://pagina");
    if (url.pathname === "/fala.wav") res.writeHead(200, { "content-type": "audio/wav" }).end(audio);
    else res.writeHead(200, { "content-type": "text/html; charset=utf-8" }).end(html(url.searchParams.get("titulo")?.replace(/[<&]/g, "") ?? title));
  });
  server.listen(0, "127.0.0.1");
  await once(server, "listening");
  return {
    url: `http://127.0.0.1:${(server.address() as AddressInfo).port}/`,
    async close() {
      server.close();
      await once(server, "close");
    },
  };
}

// Resolves once the page's <audio> plays.
export async function speechPlaying(page: Page): Promise<void> {
  await page.waitForFunction(() => {
    const audio = document.getElementById("fala") as HTMLAudioElement | null;
    return audio !== null && !audio.paused && audio.currentTime > 0;
  });
}

// Debian's Chromium, with a window on the test's display and the unpacked
// extension loaded. The browser gives automation no way to click an
// extension's icon, and chrome.action.openPopup() opens the popup without
// the grant a click gives (no capture, no title), so the test presses the
// popup's shortcut through the X server, which is a user's gesture. The one
// flag beyond the usual is the test's own: the <audio> plays without a click.
export async function launchWithExtension(dir: string, extension: string, display: Display, env: Record<string, string> = {}): Promise<BrowserContext> {
  const root = process.getuid?.() === 0;
  return chromium.launchPersistentContext(join(dir, "perfil"), {
    executablePath: process.env.VELORO_CHROMIUM ?? "/usr/bin/chromium",
    headless: false,
    viewport: { width: 1000, height: 700 },
    locale: "pt-BR",
    env: { ...process.env, ...env, DISPLAY: display.name },
    args: [
      ...(root ? ["--no-sandbox"] : []),
      "--disable-gpu",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--autoplay-policy=no-user-gesture-required",
      `--disable-extensions-except=${extension}`,
      `--load-extension=${extension}`,
    ],
  });
}

// The extension's real popup, reached over the DevTools protocol: browsers
// do not hand it to automation as a page.
export class Popup {
  private next = 0;
  private readonly pending = new Map<number, (message: { result?: unknown; error?: { message: string } }) => void>();

  private constructor(
    private readonly cdp: CDPSession,
    private readonly sessionId: string,
  ) {
    cdp.on("Target.receivedMessageFromTarget", (event: { sessionId: string; message: string }) => {
      if (event.sessionId !== this.sessionId) return;
      const message = JSON.parse(event.message) as { id?: number; result?: unknown; error?: { message: string } };
      if (message.id === undefined) return;
      this.pending.get(message.id)?.(message);
      this.pending.delete(message.id);
    });
  }

  // Presses the popup's shortcut in the browser window showing `page`, and
  // attaches to the popup once the browser has opened it.
  static async open(page: Page, display: Display): Promise<Popup> {
    const cdp = await page.context().newCDPSession(page);
    // A popup opened before is no answer; a new one may show its address
    // only in a later change.
    const { targetInfos } = await cdp.send("Target.getTargets");
    const earlier = new Set(targetInfos.map((target) => target.targetId));
    const created = new Promise<string>((resolveTarget) => {
      const seen = ({ targetInfo }: { targetInfo: { targetId: string; type: string; url: string } }) => {
        if (earlier.has(targetInfo.targetId)) return;
        if (targetInfo.type === "page" && targetInfo.url.endsWith("/popup.html")) resolveTarget(targetInfo.targetId);
      };
      cdp.on("Target.targetCreated", seen);
      cdp.on("Target.targetInfoChanged", seen);
    });
    await cdp.send("Target.setDiscoverTargets", { discover: true });
    await page.bringToFront();
    // No window manager gives the browser's window the focus: the test does.
    const title = (await page.title()).replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
    await run("xdotool", ["search", "--sync", "--onlyvisible", "--name", `^${title}`, "windowfocus", "--sync", "key", "--clearmodifiers", POPUP_SHORTCUT], {
      env: { ...process.env, DISPLAY: display.name },
    });
    const targetId = await created;
    const { sessionId } = await cdp.send("Target.attachToTarget", { targetId, flatten: false });
    const popup = new Popup(cdp, sessionId);
    await popup.until("document.getElementById('aba-titulo').textContent !== '—'");
    return popup;
  }

  private call<T>(method: string, params: object = {}): Promise<T> {
    const id = ++this.next;
    return new Promise<T>((resolveCall, reject) => {
      this.pending.set(id, (message) => (message.error ? reject(new Error(message.error.message)) : resolveCall(message.result as T)));
      void this.cdp.send("Target.sendMessageToTarget", { sessionId: this.sessionId, message: JSON.stringify({ id, method, params }) });
    });
  }

  async evaluate<T>(expression: string): Promise<T> {
    const answer = await this.call<{ result: { value: T }; exceptionDetails?: { text: string } }>("Runtime.evaluate", {
      expression,
      awaitPromise: true,
      returnByValue: true,
      userGesture: true,
    });
    if (answer.exceptionDetails) throw new Error(`no popup: ${answer.exceptionDetails.text}`);
    return answer.result.value;
  }

  async text(id: string): Promise<string> {
    return this.evaluate<string>(`document.getElementById(${JSON.stringify(id)}).textContent`);
  }

  // Waits, bounded, for `expression` to hold in the popup; checked on every
  // change of its document.
  async until(expression: string, timeoutMs = 20_000): Promise<void> {
    const ok = await this.evaluate<boolean>(`new Promise((done) => {
      const check = () => { try { return Boolean(${expression}); } catch { return false; } };
      if (check()) return done(true);
      const observer = new MutationObserver(() => { if (check()) { observer.disconnect(); clearTimeout(timer); done(true); } });
      const timer = setTimeout(() => { observer.disconnect(); done(false); }, ${timeoutMs});
      observer.observe(document, { subtree: true, childList: true, characterData: true, attributes: true });
    })`);
    if (!ok) throw new Error(`o popup não chegou a: ${expression}`);
  }

  // Types as a user would: one key at a time into the field, at the end of
  // what it holds or over its selection.
  async type(id: string, text: string): Promise<void> {
    await this.evaluate(`document.activeElement === document.getElementById(${JSON.stringify(id)}) || document.getElementById(${JSON.stringify(id)}).focus()`);
    for (const char of text) await this.call("Input.insertText", { text: char });
  }

  async click(id: string): Promise<void> {
    await this.evaluate(`document.getElementById(${JSON.stringify(id)}).click()`);
  }

  async screenshot(): Promise<Buffer> {
    const { data } = await this.call<{ data: string }>("Page.captureScreenshot", { format: "png" });
    return Buffer.from(data, "base64");
  }
}
