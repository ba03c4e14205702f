import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { startTestGateway, type Testbed } from "../gateway/testGateway";
import {
  TabExtension,
  installClipboard,
  installShell,
  loadPageMarkup,
  recordingFetch,
  signedInAccount,
  until,
} from "../groups/testGroupsPage";
import type { FetchLike } from "../groups/request";
import { groupWindowElements, type GroupWindowElements } from "./elements";
import { groupIdFromWindow, startGroupWindow } from "./page";

const clock = { offsetMs: 0 };
let gateway: Testbed;
let el: GroupWindowElements;
let net: ReturnType<typeof recordingFetch>;
const tabs: TabExtension[] = [];

beforeAll(async () => {
  gateway = await startTestGateway({ now: () => Date.now() + clock.offsetMs });
});
afterAll(() => gateway.close());

beforeEach(() => {
  localStorage.clear();
  loadPageMarkup("grupo.html");
  el = groupWindowElements();
  net = recordingFetch();
  vi.spyOn(console, "warn").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});

afterEach(async () => {
  await Promise.all(tabs.splice(0).map((tab) => tab.close()));
  clock.offsetMs = 0;
  vi.useRealTimers();
  vi.restoreAllMocks();
  delete window.__veloroShell;
});

async function openWindow(grupoId: string, fetchImpl: FetchLike = net.fetch): Promise<void> {
  installShell(`grupo-${grupoId}`);
  await startGroupWindow({ baseUrl: gateway.baseUrl, fetch: fetchImpl });
  await until(() => el.wsStatus.textContent === "assinando este grupo", "assinatura");
}

async function pair(codigo: string, titulo: string): Promise<TabExtension> {
  const tab = await TabExtension.pair(gateway.origin, codigo, { titulo });
  tabs.push(tab);
  return tab;
}

const lines = () => [...el.tx.children].map((l) => `${l.className}: ${l.textContent}`);
const results = () => [...el.resultados.children].map((c) => [...c.children].map((part) => part.textContent));
const summaryRequests = () => net.sent.filter((r) => r.includes("/acoes/"));

// What the speech stand-in makes of `seconds` of the tab's speech.
const heard = (seconds: number) => TabExtension.heard(seconds);

// Speaks utterances of these lengths (under a second each, so no interim
// line comes) and waits until the window shows their final lines.
async function say(tab: TabExtension, ...seconds: number[]): Promise<void> {
  const before = el.tx.children.length;
  for (const length of seconds) tab.speak(length);
  await until(() => el.tx.children.length === before + seconds.length, "falas");
}

describe("the group window's identity", () => {
  it.each([
    ["grupo-g-1a2b", "", "g-1a2b"],
    ["grupo-", "", ""],
    ["grupos", "", "grupos"],
    [null, "?grupo=g-9", "g-9"],
    [null, "", ""],
  ])("label %j and query %j name the group %j", (label, search, id) => {
    expect(groupIdFromWindow(label, search)).toBe(id);
  });

  it("subscribes to its own group alone and keeps the title 'Grupo <id>' until a tab names itself", async () => {
    const account = await signedInAccount(gateway.baseUrl);
    const grupo = await account.group("Vendas", 2);
    await openWindow(grupo.id);
    expect(el.titulo.textContent).toBe(`Grupo ${grupo.id}`);
    expect(el.authLine.textContent).toBe("conectado");
    expect(el.authLine.className).toContain("ok");
    const page = gateway.tabAudio.pages.find((p) => p.token === account.token);
    expect(page?.grupos).toEqual([grupo.id]);

    const tab = await pair(grupo.codigo, "Meet — cliente");
    await until(() => el.budget.textContent !== "", "orçamento");
    expect(el.titulo.textContent).toBe(`Grupo ${grupo.id}`);
    tab.speak(1.5);
    await until(() => el.tx.children.length === 2, "falas");
    expect(lines()).toEqual([`partial: … ${TabExtension.heard(1, { interim: true })}`, `final: ${heard(1.5)}`]);
    expect(el.titulo.textContent).toBe("Meet — cliente");
  });
});

describe("live data", () => {
  it("shows its budget and its exhaustion, and nothing of another group of the account", async () => {
    const account = await signedInAccount(gateway.baseUrl);
    const grupo = await account.group("Meu", 3);
    const outro = await account.group("Outro", 1);
    await openWindow(grupo.id);
    const other = await pair(outro.codigo, "Aba de outro grupo");
    const tab = await pair(grupo.codigo, "Minha aba");
    await until(() => el.budget.textContent === "⏳ ~3 min (1 fonte(s)) · carteira 3 créd", "orçamento");
    // The other group's speech and its whole wallet's worth of audio.
    other.speak(0.9);
    other.silence(60);
    await other.seen((m) => m.t === "budget_exhausted");
    await say(tab, 0.6);
    expect([lines(), el.titulo.textContent]).toEqual([[`final: ${heard(0.6)}`], "Minha aba"]);

    tab.silence(180);
    await until(() => el.budget.textContent === "🛑 crédito do grupo acabou", "crédito acabou");
    expect(el.budget.className).toBe("budget err");
  });

  it("exchanges the token again on token_invalido, with one exchange, and follows its group again", async () => {
    const account = await signedInAccount(gateway.baseUrl);
    const grupo = await account.group("Renovado", 2);
    // The new exchange waits until the lost lines have gone by, so none of
    // them can reach the window once it has subscribed again.
    let release = () => {};
    const hold = new Promise<void>((r) => (release = r));
    const holding: FetchLike = async (url, init) => {
      if (url.endsWith("/v1/auth/token")) await hold;
      return net.fetch(url, init);
    };
    await openWindow(grupo.id, holding);
    const tab = await pair(grupo.codigo, "Chamada");
    await say(tab, 0.6);

    clock.offsetMs = 2 * 3600_000;
    const statuses: string[] = [];
    new MutationObserver(() => statuses.push(el.wsStatus.textContent ?? "")).observe(el.wsStatus, { childList: true, characterData: true, subtree: true });
    await gateway.tabAudio.speakUnheard(tab, 0.7);
    await gateway.tabAudio.speakUnheard(tab, 0.8);
    release();
    await until(() => statuses.at(-1) === "assinando este grupo", "nova assinatura");
    expect(statuses).toEqual(["re-autenticando…", "conectando…", "assinando este grupo"]);
    expect(net.sent.filter((r) => r === "POST /v1/auth/token")).toHaveLength(1);
    const fresh = localStorage.getItem("veloro.accessToken");
    expect(fresh).not.toBe(account.token);
    await gateway.tabAudio.until(() => gateway.tabAudio.pages.some((p) => p.token === fresh && p.subscribed));
    await say(tab, 0.9);
    expect(lines()).toEqual([`final: ${heard(0.6)}`, `final: ${heard(0.9)}`]);
  });
});

describe("summaries", () => {
  it("summarises the new text with the catalogue's summary action, charges it, and mirrors it over the socket", async () => {
    const account = await signedInAccount(gateway.baseUrl);
    const grupo = await account.group("Resumível", 2);
    await openWindow(grupo.id);
    const tab = await pair(grupo.codigo, "Reunião");
    el.resumir.click();
    expect([el.resumoMsg.textContent, summaryRequests()]).toEqual(["sem transcrição nova pra resumir ainda", []]);

    await say(tab, 0.6, 0.7);
    // An utterance still going on: its interim line is shown, and not summarised.
    const interim = TabExtension.heard(1, { interim: true });
    tab.speak(1.2, { end: false });
    await until(() => lines().at(-1) === `partial: … ${interim}`, "fala em curso");
    el.resumir.click();
    el.resumir.click();
    expect(el.resumoMsg.textContent).toBe("gerando…");
    await until(() => results().length === 1, "resumo");
    expect(summaryRequests()).toEqual(["POST /v1/assistants/reuniao/acoes/resumir"]);
    expect(el.resumoMsg.textContent).toBe("−1 créd");
    const [header, text] = results()[0];
    expect(header).toMatch(/^resumo · \d{1,2}:\d{2}:\d{2}/);
    expect(text).toContain(`${heard(0.6)} ${heard(0.7)}`);
    expect(text).not.toContain(interim);
    await gateway.tabAudio.until(async () => (await gateway.group(grupo.id))!.resultados.length === 1);
    expect((await gateway.group(grupo.id))!.resultados).toEqual([{ kind: "resumo", titulo: "Resumo", texto: text }]);

    el.resumir.click();
    expect(el.resumoMsg.textContent).toBe("sem transcrição nova pra resumir ainda");
    tab.silence(0.5);
    await until(() => lines().at(-1) === `final: ${heard(1.2)}`, "fim da fala");
    await say(tab, 0.8);
    el.resumir.click();
    await until(() => results().length === 2, "segundo resumo");
    expect(results()[0][1]).toContain(`“${heard(1.2)} ${heard(0.8)}”`);
  });

  it("counts text that arrived during the request as covered, and offers the same text again after a failure", async () => {
    const account = await signedInAccount(gateway.baseUrl);
    const grupo = await account.group("Concorrido", 2);
    let hold: Promise<void> | null = null;
    let release = () => {};
    const holding: FetchLike = async (url, init) => {
      if (url.includes("/acoes/") && hold) await hold;
      return net.fetch(url, init);
    };
    await openWindow(grupo.id, holding);
    const tab = await pair(grupo.codigo, "Reunião");
    await say(tab, 0.6);
    hold = new Promise((r) => (release = r));
    el.resumir.click();
    await say(tab, 0.7);
    release();
    await until(() => results().length === 1, "resumo");
    el.resumir.click();
    expect(el.resumoMsg.textContent).toBe("sem transcrição nova pra resumir ainda");

    // The account's credits: 20 minus 2 allocated minus 1 charged.
    await account.call("POST", `/v1/groups/${grupo.id}/allocate`, { creditos: 17 });
    await say(tab, 0.8);
    el.resumir.click();
    await until(() => el.resumoMsg.textContent === "402 · Créditos insuficientes.", "falha");
    expect(el.resumoMsg.className).toContain("err");
    await account.call("POST", "/v1/checkout", { sku: "creditos-2990" }).then(({ url }) => gateway.payCheckout(String(url)));
    el.resumir.click();
    await until(() => results().length === 2, "resumo após a falha");
    expect(results()[0][1]).toContain(heard(0.8));
    expect(summaryRequests()).toHaveLength(3);
  });

  it("runs every 90 s while the auto box is checked, silently while there is no new text", async () => {
    const account = await signedInAccount(gateway.baseUrl);
    const grupo = await account.group("Automático", 2);
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    await openWindow(grupo.id);
    const tab = await pair(grupo.codigo, "Aula");

    vi.advanceTimersByTime(90_000);
    el.auto.checked = true;
    vi.advanceTimersByTime(89_999);
    expect([el.resumoMsg.textContent, summaryRequests()]).toEqual(["", []]);
    vi.advanceTimersByTime(1);
    expect([el.resumoMsg.textContent, summaryRequests()]).toEqual(["", []]);

    await say(tab, 0.6);
    vi.advanceTimersByTime(90_000);
    await until(() => results().length === 1, "resumo automático");
    expect(summaryRequests()).toEqual(["POST /v1/assistants/reuniao/acoes/resumir"]);
    el.auto.checked = false;
    await say(tab, 0.7);
    vi.advanceTimersByTime(180_000);
    expect(summaryRequests()).toHaveLength(1);
  });

  it.each([
    ["actions listed by id", { assistants: [{ id: "sem", acoes: [] }, { id: "curto", acoes: ["traduzir", "resumir"] }] }, "/v1/assistants/curto/acoes/resumir", null],
    ["no summary action: the first assistant's first", { assistants: [{ id: "a", acoes: [] }, { id: "b", acoes: [{ id: "listar" }, "x"] }] }, "/v1/assistants/b/acoes/listar", null],
    ["no action at all", { assistants: [{ id: "a", acoes: [] }] }, null, "nenhum agente de resumo no catálogo"],
    ["no catalogue", {}, null, "nenhum agente de resumo no catálogo"],
  ])("picks the action from a catalogue with %s", async (_case, catalogue, path, failure) => {
    const account = await signedInAccount(gateway.baseUrl);
    const grupo = await account.group("Catálogo", 1);
    const asked: string[] = [];
    // The gateway's catalogue replaced; everything else goes to it.
    const catalogueFetch: FetchLike = async (url, init) => {
      const { pathname } = new URL(url);
      if (pathname === "/v1/assistants") return new Response(JSON.stringify(catalogue), { status: 200 });
      if (pathname.includes("/acoes/")) {
        asked.push(pathname);
        return new Response(JSON.stringify({ conteudo: "" }), { status: 200 });
      }
      return fetch(url, init);
    };
    await openWindow(grupo.id, catalogueFetch);
    const tab = await pair(grupo.codigo, "Aba");
    await say(tab, 0.6);
    el.resumir.click();
    if (failure) {
      await until(() => el.resumoMsg.textContent === failure, "falha do catálogo");
      expect(asked).toEqual([]);
    } else {
      await until(() => results().length === 1, "resumo");
      expect(asked).toEqual([path]);
      expect(results()[0][1]).toBe("(vazio)");
      expect(el.resumoMsg.textContent).toBe("");
    }
  });
});

describe("pairing code and allocation", () => {
  it("shows and copies the code; allocates whole amounts above zero and says so", async () => {
    const written = installClipboard();
    const account = await signedInAccount(gateway.baseUrl);
    const grupo = await account.group("Ações");
    await openWindow(grupo.id);
    expect([el.hashVal.hidden, el.copy.hidden]).toEqual([true, true]);
    el.hash.click();
    await until(() => !el.hashVal.hidden, "código");
    const codigo = (await gateway.group(grupo.id))!.codigo;
    expect([el.hashVal.textContent, el.copy.hidden]).toEqual([codigo, false]);
    el.copy.click();
    await until(() => el.msg.textContent === "copiado!", "copiado");
    expect(written).toEqual([codigo]);

    for (const typed of ["", "0"]) {
      el.creditos.value = typed;
      el.alloc.click();
    }
    expect(el.msg.textContent).toBe("");
    expect(net.sent.filter((r) => r.endsWith("/allocate"))).toEqual([]);
    el.creditos.value = "4";
    el.alloc.click();
    await until(() => el.msg.textContent === "alocados 4 créditos", "alocado");
    expect([el.creditos.value, el.msg.className, (await gateway.group(grupo.id))!.creditos]).toEqual(["", "msg ok", 4]);

    el.creditos.value = "500";
    el.alloc.click();
    await until(() => el.msg.textContent === "402 · Créditos insuficientes.", "falha");
    expect([el.creditos.value, el.msg.className]).toEqual(["500", "msg err"]);
  });

  it("without a token says why it could not connect, and its buttons still ask the gateway", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    installShell("grupo-g-sem-token");
    localStorage.setItem("veloro.deviceId", "dispositivo-do-login");
    const started = startGroupWindow({ baseUrl: "http://127.0.0.1:9/v1", fetch: net.fetch });
    for (const attempt of [1, 2, 3, 4, 5]) {
      await until(() => el.authLine.textContent === `aguardando login/gateway… (${attempt}/5)`, `tentativa ${attempt}`);
      await vi.advanceTimersByTimeAsync(800 * attempt);
    }
    await started;
    expect([el.authLine.textContent, el.wsStatus.textContent]).toEqual(["falha ao conectar: fetch failed", "desconectado"]);
    el.hash.click();
    await until(() => el.msg.textContent === "fetch failed", "falha do botão");
    expect(net.sent.at(-1)).toBe("POST /v1/groups/g-sem-token/pairing-hash");
  });
});
