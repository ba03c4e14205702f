import { sourceUrl } from "./gateway/address";
import type { Answer, ToBackground, ToOffscreen } from "./messages";
import { SEM_SESSAO, SESSAO_KEY, streaming, type Sessao } from "./session";
import { gatewayBaseUrl } from "./settings";

// The service worker: it starts a tab's capture when the user presses
// Conectar in the popup (the popup opened on that tab is what lets the
// extension capture it), follows the tab's title and navigation, and keeps
// the session the popup shows. It streams only the tab the user connected,
// and lets it go when the tab closes or leaves the site it was on.

const OFFSCREEN_URL = "offscreen.html";

async function readSessao(): Promise<Sessao> {
  const stored = (await chrome.storage.session.get(SESSAO_KEY))[SESSAO_KEY] as Sessao | undefined;
  return stored ?? SEM_SESSAO;
}

// Patches arrive from the popup's presses, the tab's events and the
// offscreen page's socket at once; they are applied one after another, on
// the stored session or, for a new one, on `base`.
let writes: Promise<unknown> = Promise.resolve();
function patchSessao(patch: Partial<Sessao>, base?: Sessao): Promise<Sessao> {
  const next = writes.then(async () => {
    const sessao = { ...(base ?? (await readSessao())), ...patch };
    await chrome.storage.session.set({ [SESSAO_KEY]: sessao });
    return sessao;
  });
  writes = next.catch(() => {});
  return next;
}

async function toOffscreen(message: ToOffscreen): Promise<Answer> {
  return (await chrome.runtime.sendMessage(message)) as Answer;
}

async function offscreenOpen(): Promise<boolean> {
  const contexts = await chrome.runtime.getContexts({ contextTypes: [chrome.runtime.ContextType.OFFSCREEN_DOCUMENT] });
  return contexts.length > 0;
}

async function ensureOffscreen(): Promise<void> {
  if (await offscreenOpen()) return;
  await chrome.offscreen.createDocument({
    url: OFFSCREEN_URL,
    reasons: [chrome.offscreen.Reason.USER_MEDIA],
    justification: "Capturar o áudio da aba escolhida e enviá-lo ao gateway do Vel Oro.",
  });
}

async function closeOffscreen(): Promise<void> {
  if (await offscreenOpen()) await chrome.offscreen.closeDocument();
}

const origin = (url: string | undefined) => {
  try {
    return url ? new URL(url).origin : null;
  } catch {
    return null;
  }
};

async function connect(tabId: number, codigo: string): Promise<void> {
  await stop(null);
  const tab = await chrome.tabs.get(tabId);
  const streamId = await chrome.tabCapture.getMediaStreamId({ targetTabId: tabId }).catch((error: unknown) => {
    // The browser's own pages, the store and a tab already captured refuse;
    // its reason is in English and for developers.
    console.warn("[veloro] captura da aba recusada pelo navegador", error);
    throw new Error("o navegador não deixa capturar esta aba");
  });
  const titulo = tab.title ?? "";
  await patchSessao({ estado: "conectando", tabId, origem: origin(tab.url), titulo, codigo }, SEM_SESSAO);
  await ensureOffscreen();
  const answer = await toOffscreen({ alvo: "offscreen", t: "iniciar", streamId, codigo, titulo, sourceUrl: sourceUrl(gatewayBaseUrl) });
  if (!answer.ok) {
    await stop(`não foi possível capturar a aba: ${answer.erro}`);
    throw new Error(answer.erro);
  }
}

// Ends the capture; `mensagem` says why when the user did not ask for it.
async function stop(mensagem: string | null): Promise<void> {
  const sessao = await readSessao();
  if (await offscreenOpen()) {
    await toOffscreen({ alvo: "offscreen", t: "parar" }).catch(() => undefined);
    await closeOffscreen();
  }
  if (streaming(sessao)) await patchSessao({ estado: "desconectado", mensagem });
}

chrome.runtime.onMessage.addListener((message: ToBackground, _sender, reply: (answer: Answer) => void) => {
  if (message.alvo !== "background") return false;
  const done = (work: Promise<unknown>) => {
    work.then(
      () => reply({ ok: true }),
      (error: unknown) => reply({ ok: false, erro: error instanceof Error ? error.message : String(error) }),
    );
    return true;
  };
  switch (message.t) {
    case "conectar":
      return done(connect(message.tabId, message.codigo));
    case "parar":
      return done(stop(null));
    case "sessao":
      return done(patchSessao(message.patch));
    case "encerrado":
      return done(message.capturaTerminou ? captureEnded() : closeOffscreen());
  }
});

const TAB_CLOSED = "a aba foi fechada";
const CAPTURE_ENDED = "a captura da aba terminou";

// The capture ends by itself when its tab closes, often before the browser
// tells of the closed tab; either way the user reads why.
async function captureEnded(): Promise<void> {
  const { tabId } = await readSessao();
  const open = tabId !== null && (await chrome.tabs.get(tabId).then(() => true, () => false));
  await stop(open ? CAPTURE_ENDED : TAB_CLOSED);
}

chrome.tabs.onRemoved.addListener(async (tabId) => {
  const sessao = await readSessao();
  if (sessao.tabId !== tabId) return;
  if (streaming(sessao)) await stop(TAB_CLOSED);
  else if (sessao.mensagem === CAPTURE_ENDED) await patchSessao({ mensagem: TAB_CLOSED });
});

// The popup's grant lets the extension see the tab while it stays on the
// site it was opened on; once the tab leaves it, its address is hidden.
chrome.tabs.onUpdated.addListener(async (tabId, change, tab) => {
  const sessao = await readSessao();
  if (sessao.tabId !== tabId || !streaming(sessao)) return;
  const url = change.url ?? tab.url;
  if (url === undefined || origin(url) !== sessao.origem) {
    await stop("a aba foi para outro site; conecte de novo para ouvi-la");
    return;
  }
  if (change.title !== undefined && change.title !== sessao.titulo) {
    await patchSessao({ titulo: change.title });
    await toOffscreen({ alvo: "offscreen", t: "titulo", titulo: change.title }).catch(() => undefined);
  }
});
