import type { BrowserContext, Page, Worker } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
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
import { startTabAudioReceiver, type TabAudioReceiver } from "./tabAudioReceiver";

const CODIGO = "VG-AB12-CD34";
const FALA = "Esta aba fala sem parar.";

describe("the streamed tab as the user moves it", () => {
  let work: Workspace;
  let display: Display;
  let receiver: TabAudioReceiver;
  let site: SpeechPage;
  let otherSite: SpeechPage;
  let context: BrowserContext;
  let worker: Worker;
  let page: Page;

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
    await popup.type("codigo", CODIGO);
    await popup.click("conectar");
    await popup.until("document.getElementById('estado').textContent === 'ouvindo'").catch(async (error: unknown) => {
      throw new Error(`${String(error)}; popup: ${await popup.text("codigo-dica")} / ${await popup.text("mensagem")}`);
    });
    return popup;
  }

  beforeAll(async () => {
    work = await workspace();
    receiver = await startTabAudioReceiver({ codigo: CODIGO, grupo: { id: "g-aula", nome: "Aula" }, segundos: 600 });
    const [extension, shown, first, second] = await Promise.all([
      buildExtension(work.dir, receiver.baseUrl),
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
    await Promise.all([site?.close(), otherSite?.close(), receiver?.close(), display?.close()]);
    await work?.close();
  });

  it("keeps streaming through a page of the same site, under its new title", async () => {
    await page.goto(`${site.url}sala?titulo=Aula ao vivo — sala 2`);
    await receiver.until(() => receiver.titles.includes("Aula ao vivo — sala 2"), "o título da nova página");
    await speechPlaying(page);
    const before = receiver.frames.length;
    await receiver.until(() => receiver.frames.length >= before + 10, "áudio da nova página");
    expect(receiver.closes).toEqual([]);
    await sessaoOnce("ouvindo", null);
  });

  it("lets the tab go when it leaves for another site", async () => {
    await page.goto(otherSite.url);
    await receiver.until(() => receiver.closes.length === 1, "a aba encerrar a conexão");
    expect(receiver.closes).toEqual([1000]);
    await sessaoOnce("desconectado", "a aba foi para outro site; conecte de novo para ouvi-la");
  });

  it("lets the tab go when it is closed", async () => {
    await speechPlaying(page);
    await connect();
    expect(receiver.hellos.at(-1)).toMatchObject({ codigo: CODIGO, titulo: "Outro site" });
    // Another tab keeps the browser open.
    await context.newPage();
    await page.close();
    await receiver.until(() => receiver.closes.length === 2, "a aba fechada encerrar a conexão");
    expect(receiver.closes).toEqual([1000, 1000]);
    await sessaoOnce("desconectado", "a aba foi fechada");
  });

  it("stops when the user presses Parar", async () => {
    page = context.pages()[0];
    await page.goto(site.url);
    await speechPlaying(page);
    const popup = await connect();
    await popup.click("parar");
    await receiver.until(() => receiver.closes.length === 3, "a aba encerrar a conexão");
    expect(receiver.closes.at(-1)).toBe(1000);
    await popup.until("document.getElementById('estado').textContent === 'desconectado'");
    expect(await popup.text("mensagem")).toBe("");
    expect(await popup.evaluate("document.getElementById('parar').hidden")).toBe(true);
    expect(await popup.evaluate("document.getElementById('conectar').disabled")).toBe(false);
    await sessaoOnce("desconectado", null);
  });
});
