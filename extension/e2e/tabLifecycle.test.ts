import type { BrowserContext, Page, Worker } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startTestbed, type SpeechConnection, type Testbed } from "../../tools/testbed/src/index.js";
import { loadSettings } from "../../ui/settings.ts";
import { SOURCE_PATH } from "../src/gateway/address.ts";
import {
  buildExtension,
  launchWithExtension,
  Popup,
  speechPlaying,
  startDisplay,
  startSpeechPage,
  workspace,
  type Display,
  type SpeechPage,
  type Workspace,
} from "./browser";
import { Desktop, type DesktopGroup, type LiveMessage, type LiveSocket } from "./desktop";

const FALA = "Esta aba fala sem parar.";

// A line of the tab's speech the group is sent under `title`, after the
// first `from` messages.
const lineUnder = (title: string, from: number, received: LiveMessage[]) => (m: LiveMessage) =>
  received.indexOf(m) >= from && m.t === "transcript" && (m.source as { title?: string } | undefined)?.title === title;

describe("the streamed tab as the user moves it", () => {
  let work: Workspace;
  let display: Display;
  let testbed: Testbed;
  let group: DesktopGroup;
  let app: LiveSocket;
  let site: SpeechPage;
  let otherSite: SpeechPage;
  let context: BrowserContext;
  let worker: Worker;
  let page: Page;
  // The tab sockets the proxy in front of the gateway has seen open and close.
  const tabSockets = { opened: 0, closed: 0 };
  const speechSoFar = () => testbed.speech.connections.at(-1) as SpeechConnection;

  // The session the popup would show, once it is in `estado` with `mensagem`:
  // the service worker writes it after letting the capture go.
  const sessaoOnce = (estado: string, mensagem: string | null) =>
    worker.evaluate(
      ([wanted, message]) =>
        new Promise<{ estado: string; mensagem: string | null }>((resolve, reject) => {
          type Sessao = { estado: string; mensagem: string | null };
          let last: Sessao | undefined;
          const timer = setTimeout(() => reject(new Error(`a sessão não chegou a ${wanted} / ${message}: ${JSON.stringify(last)}`)), 10_000);
          const check = (sessao: Sessao | undefined) => {
            last = sessao;
            if (sessao?.estado !== wanted || sessao.mensagem !== message) return;
            clearTimeout(timer);
            chrome.storage.session.onChanged.removeListener(listener);
            resolve(sessao);
          };
          const listener = (changes: Record<string, chrome.storage.StorageChange>) => check(changes.sessao?.newValue as Sessao | undefined);
          chrome.storage.session.onChanged.addListener(listener);
          void chrome.storage.session.get("sessao").then((stored) => check(stored.sessao as Sessao | undefined));
        }),
      [estado, mensagem] as const,
    );

  async function connect(): Promise<Popup> {
    const popup = await Popup.open(page, display);
    // The popup offers the last code again; the user types it anyway.
    await popup.evaluate("document.getElementById('codigo').select()");
    await popup.type("codigo", group.codigo);
    await popup.click("conectar");
    await popup.until("document.getElementById('estado').textContent === 'ouvindo'").catch(async (error: unknown) => {
      throw new Error(`${String(error)}; popup: ${await popup.text("codigo-dica")} / ${await popup.text("mensagem")}`);
    });
    return popup;
  }

  beforeAll(async () => {
    work = await workspace();
    const credential = loadSettings().sessionCredential;
    testbed = await startTestbed({ credential });
    testbed.traffic.on("socket", (socket: { path: string }) => void (socket.path === SOURCE_PATH && tabSockets.opened++));
    testbed.traffic.on("close", (socket: { path: string }) => void (socket.path === SOURCE_PATH && tabSockets.closed++));
    const desktop = await Desktop.signIn(testbed.baseUrl, credential);
    group = await desktop.createGroup("Aula", 5);
    app = await desktop.follow(group.id);
    const [extension, shown, first, second] = await Promise.all([
      buildExtension(work.dir, testbed.baseUrl),
      startDisplay(),
      startSpeechPage(work.dir, FALA, "Aula ao vivo"),
      startSpeechPage(work.dir, FALA, "Outro site"),
    ]);
    display = shown;
    site = first;
    otherSite = second;
    context = await launchWithExtension(work.dir, extension, display);
    worker = context.serviceWorkers()[0] ?? (await context.waitForEvent("serviceworker"));
    page = context.pages()[0] ?? (await context.newPage());
    await page.goto(site.url);
    await speechPlaying(page);
    await connect();
  });

  afterAll(async () => {
    await context?.close();
    await app?.close();
    await Promise.all([site?.close(), otherSite?.close(), testbed?.close(), display?.close()]);
    await work?.close();
  });

  it("keeps streaming through a page of the same site, under its new title", async () => {
    const from = app.received.length;
    await page.goto(`${site.url}sala?titulo=Aula ao vivo — sala 2`);
    await speechPlaying(page);
    const speech = speechSoFar();
    await speech.waitForAudio(speech.audioMessages + 10);
    await app.seen(lineUnder("Aula ao vivo — sala 2", from, app.received), "uma fala sob o título da nova página");
    expect(tabSockets).toEqual({ opened: 1, closed: 0 });
    await sessaoOnce("ouvindo", null);
  });

  it("lets the tab go when it leaves for another site", async () => {
    await page.goto(otherSite.url);
    await sessaoOnce("desconectado", "a aba foi para outro site; conecte de novo para ouvi-la");
    await testbed.until(() => tabSockets.closed === 1);
    await app.seen((m) => m.t === "budget" && m.fontesAtivas === 0, "a aba sair do grupo");
  });

  it("lets the tab go when it is closed", async () => {
    await speechPlaying(page);
    const from = app.received.length;
    await connect();
    await app.seen(lineUnder("Outro site", from, app.received), "uma fala do outro site");
    // Another tab keeps the browser open.
    await context.newPage();
    await page.close();
    await sessaoOnce("desconectado", "a aba foi fechada");
    await testbed.until(() => tabSockets.closed === 2);
    expect(tabSockets.opened).toBe(2);
  });

  it("stops when the user presses Parar", async () => {
    page = context.pages()[0];
    await page.goto(site.url);
    await speechPlaying(page);
    const popup = await connect();
    await popup.click("parar");
    await testbed.until(() => tabSockets.closed === 3);
    expect(tabSockets.opened).toBe(3);
    await popup.until("document.getElementById('estado').textContent === 'desconectado'");
    expect(await popup.text("mensagem")).toBe("");
    expect(await popup.evaluate("document.getElementById('parar').hidden")).toBe(true);
    expect(await popup.evaluate("document.getElementById('conectar').disabled")).toBe(false);
    await sessaoOnce("desconectado", null);
  });
});
