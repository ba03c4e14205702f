import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { startTestGateway, type Testbed } from "../gateway/testGateway";
import {
  TabExtension,
  catchAlerts,
  installClipboard,
  installShell,
  loadPageMarkup,
  recordingFetch,
  signedInAccount,
  until,
} from "../groups/testGroupsPage";
import type { FetchLike } from "../groups/request";
import { groupListElements, type GroupListElements } from "./elements";
import { startGroupList } from "./page";

const clock = { offsetMs: 0 };
let gateway: Testbed;
let el: GroupListElements;
let net: ReturnType<typeof recordingFetch>;
const tabs: TabExtension[] = [];

beforeAll(async () => {
  gateway = await startTestGateway({ now: () => Date.now() + clock.offsetMs });
});
afterAll(() => gateway.close());

beforeEach(() => {
  localStorage.clear();
  loadPageMarkup("grupos.html");
  el = groupListElements();
  net = recordingFetch();
  vi.spyOn(console, "warn").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});

afterEach(async () => {
  el.unsub.click();
  await Promise.all(tabs.splice(0).map((tab) => tab.close()));
  clock.offsetMs = 0;
  vi.useRealTimers();
  vi.restoreAllMocks();
  delete window.__veloroShell;
});

const start = (baseUrl = gateway.baseUrl, fetch: FetchLike = net.fetch) => startGroupList({ baseUrl, fetch });
const cards = () => [...el.grupos.querySelectorAll<HTMLElement>(".card")];
const cardOf = (nome: string) => {
  const card = cards().find((c) => c.querySelector(".name")?.textContent === nome);
  if (!card) throw new Error(`sem cartão para ${nome}`);
  const buttons = Object.fromEntries([...card.querySelectorAll("button")].map((b) => [b.textContent ?? "", b]));
  return {
    card,
    pill: () => card.querySelector(".pill")?.textContent,
    amount: card.querySelector<HTMLInputElement>("input.amount")!,
    code: card.querySelector<HTMLElement>(".hash")!,
    message: card.querySelector<HTMLElement>(".msg")!,
    click: (name: string) => buttons[name].click(),
    buttonNames: Object.keys(buttons),
  };
};
const liveCard = (title: string) => [...el.live.querySelectorAll<HTMLElement>(".card")].find((c) => c.querySelector(".live-title")?.textContent === title);
const lines = (card: HTMLElement | undefined) => [...(card?.querySelectorAll(".tx > div") ?? [])].map((l) => `${l.className}: ${l.textContent}`);

async function pair(codigo: string, titulo: string): Promise<TabExtension> {
  const tab = await TabExtension.pair(gateway.origin, codigo, { titulo });
  tabs.push(tab);
  return tab;
}

async function subscribed(): Promise<void> {
  el.subscribe.click();
  expect(el.wsStatus.textContent).toBe("conectando…");
  await until(() => el.wsStatus.textContent === "assinando (todos os grupos)", "assinatura");
  expect(el.wsStatus.className).toContain("ok");
}

describe("the groups list", () => {
  it("lists the account's groups in the gateway's order, archived ones dimmed, with the stored token and no exchange", async () => {
    const account = await signedInAccount(gateway.baseUrl);
    const vendas = await account.group("Vendas", 4);
    await account.group("<b>Suporte</b>");
    await account.call("POST", `/v1/groups/${vendas.id}/archive`, { arquivado: true });

    await start();
    expect(net.sent).toEqual(["GET /v1/groups?arquivadas=true"]);
    expect(el.authLine.textContent).toBe("conectado · saldo geral: 16 créditos");
    expect(el.authLine.querySelector(".ok")?.textContent).toBe("conectado");
    expect(el.maxAtivas.textContent).toBe("máx 3 ativas");
    expect(cards().map((c) => [c.querySelector(".name")?.textContent, c.className])).toEqual([
      ["Vendas", "card arch"],
      ["<b>Suporte</b>", "card"],
    ]);
    expect(el.grupos.querySelector("b b")).toBeNull();
    expect(cardOf("Vendas").pill()).toBe("carteira: 4 créd · arquivado");
    expect(cardOf("Vendas").buttonNames).toEqual(["Alocar →", "Gerar código", "Abrir janela", "Desarquivar", "Excluir", "Copiar"]);
    expect(cardOf("<b>Suporte</b>").pill()).toBe("carteira: 0 créd");
  });

  it("exchanges a token of its own when none is stored, and uses the device id the other pages use", async () => {
    localStorage.setItem("veloro.deviceId", "dispositivo-compartilhado");
    await start();
    expect(net.sent).toEqual(["POST /v1/auth/token", "GET /v1/groups?arquivadas=true"]);
    expect(await gateway.account("dispositivo-compartilhado")).toBeDefined();
    expect(localStorage.getItem("veloro.accessToken")).toMatch(/^vgw_/);
    expect(el.authLine.textContent).toBe("conectado · saldo geral: 20 créditos");
  });

  it("exchanges a stored token the gateway no longer knows, once, and lists", async () => {
    localStorage.setItem("veloro.accessToken", "lgw_de_antes_do_reinicio");
    localStorage.setItem("veloro.accessTokenExpiraEm", new Date(Date.now() + 3600_000).toISOString());
    await start();
    expect(net.sent).toEqual(["GET /v1/groups?arquivadas=true", "POST /v1/auth/token", "GET /v1/groups?arquivadas=true"]);
    expect(el.authLine.textContent).toBe("conectado · saldo geral: 20 créditos");
    expect(localStorage.getItem("veloro.accessToken")).not.toBe("lgw_de_antes_do_reinicio");
  });

  it.each([
    ["an unreachable gateway", "http://127.0.0.1:9/v1", /^falha ao conectar: fetch failed$/],
    ["a refused credential", "wrong-credential", /^falha ao conectar: auth falhou \(401\)$/],
  ])("tries five times with growing waits after %s, then says why, and the buttons still act", async (_case, target, shown) => {
    const refusing = target === "wrong-credential" ? await startTestGateway({ credential: "outra-credencial" }) : null;
    const alerts = catchAlerts();
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const started = start(refusing?.baseUrl ?? target);
    const exchanges = () => net.sent.filter((r) => r === "POST /v1/auth/token").length;
    for (const [attempt, waitMs] of [[1, 800], [2, 1600], [3, 2400], [4, 3200], [5, 4000]]) {
      await until(() => el.authLine.textContent === `aguardando login/gateway… (${attempt}/5)`, `tentativa ${attempt}`);
      expect(exchanges()).toBe(attempt);
      await vi.advanceTimersByTimeAsync(waitMs - 1);
      expect(exchanges()).toBe(attempt);
      await vi.advanceTimersByTimeAsync(1);
    }
    await started;
    await refusing?.close();
    expect(exchanges()).toBe(5);
    expect(el.authLine.textContent).toMatch(shown);
    expect(el.authLine.className).toContain("err");
    expect(el.grupos.children).toHaveLength(0);

    el.nome.value = "Sem token";
    el.criar.click();
    await expect(alerts.next()).resolves.toBe("fetch failed");
    el.subscribe.click();
    expect(el.wsStatus.textContent).toBe("desconectado");
  });

  it("starts only once its window is first shown, and brings the list up to date at every showing", async () => {
    const account = await signedInAccount(gateway.baseUrl);
    let visibility: DocumentVisibilityState = "hidden";
    vi.spyOn(document, "visibilityState", "get").mockImplementation(() => visibility);
    const started = start();
    await Promise.resolve();
    expect([net.sent, el.authLine.textContent]).toEqual([[], "conectando…"]);

    visibility = "visible";
    document.dispatchEvent(new Event("visibilitychange"));
    await started;
    expect(cards()).toHaveLength(0);

    await account.group("Criado em outra janela");
    visibility = "hidden";
    document.dispatchEvent(new Event("visibilitychange"));
    visibility = "visible";
    document.dispatchEvent(new Event("visibilitychange"));
    await until(() => cards().length === 1, "lista atualizada");
    expect(net.sent).toEqual(["GET /v1/groups?arquivadas=true", "GET /v1/groups?arquivadas=true"]);
  });
});

describe("the groups list on a fresh installation in the app", () => {
  it("takes no token before the sign-in, and then one for the device the sign-in registered, never one of its own", async () => {
    const { shell, emit } = installShell("grupos", { signedIn: false });
    const started = start();
    await vi.waitFor(() => expect(shell.invoke).toHaveBeenCalledWith("is_logged_in", {}));
    expect([net.sent, localStorage.length, el.authLine.textContent]).toEqual([[], 0, "conectando…"]);

    // The sign-in is done, but what it stored has not reached this window yet.
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    emit("login://complete");
    await until(() => el.authLine.textContent === "aguardando login/gateway… (1/5)", "espera pelo dispositivo");
    expect([net.sent, localStorage.getItem("veloro.deviceId")]).toEqual([[], null]);

    const signIn = await signedInAccount(gateway.baseUrl);
    await signIn.group("Criado após o login");
    const deviceId = localStorage.getItem("veloro.deviceId");
    await vi.advanceTimersByTimeAsync(800);
    await started;
    expect(net.sent).toEqual(["POST /v1/auth/token", "GET /v1/groups?arquivadas=true"]);
    expect(cards().map((c) => c.querySelector(".name")?.textContent)).toEqual(["Criado após o login"]);
    expect(localStorage.getItem("veloro.deviceId")).toBe(deviceId);
  });
});

describe("a group's card", () => {
  it("moves credits only for a whole amount above zero, then shows the new wallet and balance", async () => {
    const account = await signedInAccount(gateway.baseUrl);
    await account.group("Carteira");
    await start();
    for (const typed of ["", "0", "abc"]) {
      cardOf("Carteira").amount.value = typed;
      cardOf("Carteira").click("Alocar →");
    }
    expect(net.sent).toHaveLength(1);

    cardOf("Carteira").amount.value = "5";
    cardOf("Carteira").click("Alocar →");
    await until(() => cardOf("Carteira").pill() === "carteira: 5 créd", "carteira");
    expect(el.authLine.textContent).toBe("conectado · saldo geral: 15 créditos");
    expect(net.sent.slice(1)).toEqual(["POST /v1/groups/" + cards()[0].dataset.grupoId + "/allocate", "GET /v1/groups?arquivadas=true"]);

    cardOf("Carteira").amount.value = "99";
    cardOf("Carteira").click("Alocar →");
    await until(() => cardOf("Carteira").message.textContent !== "", "falha");
    expect(cardOf("Carteira").message.textContent).toBe("402 · Créditos insuficientes.");
  });

  it("archives an active group with arquivado true and redraws it dimmed; restoring sends false", async () => {
    const account = await signedInAccount(gateway.baseUrl);
    const { id } = await account.group("Vendas");
    await start();
    cardOf("Vendas").click("Arquivar");
    await until(() => cardOf("Vendas").card.classList.contains("arch"), "arquivado");
    expect(cardOf("Vendas").pill()).toBe("carteira: 0 créd · arquivado");
    expect(cardOf("Vendas").buttonNames).toContain("Desarquivar");
    cardOf("Vendas").click("Desarquivar");
    await until(() => !cardOf("Vendas").card.classList.contains("arch"), "restaurado");
    const archived = (await gateway.group(id))!;
    expect(archived.arquivado).toBe(false);
    expect(net.sent.filter((r) => r.endsWith("/archive"))).toHaveLength(2);
  });

  it("shows the pairing code with its hint and copies it; a new code replaces the shown one", async () => {
    const written = installClipboard();
    const account = await signedInAccount(gateway.baseUrl);
    const { id } = await account.group("Pareamento");
    await start();
    const card = cardOf("Pareamento");
    expect(card.code.parentElement!.hidden).toBe(true);
    card.click("Gerar código");
    await until(() => !card.code.parentElement!.hidden, "código");
    const codigo = (await gateway.group(id))!.codigo;
    expect(card.code.textContent).toBe(codigo);
    expect(card.code.parentElement!.textContent).toContain('cole na extensão (campo "código do grupo")');
    card.click("Copiar");
    await until(() => card.message.textContent === "copiado!", "copiado");
    expect(card.message.className).toContain("ok");
    expect(written).toEqual([codigo]);

    card.click("Gerar código");
    expect(card.message.textContent).toBe("");
    await until(() => card.code.textContent !== codigo, "novo código");
    expect(card.code.textContent).toBe((await gateway.group(id))!.codigo);
  });

  it("opens the group's window through the host inside the app, and says it cannot outside", async () => {
    const account = await signedInAccount(gateway.baseUrl);
    const { id } = await account.group("Janela");
    await start();
    cardOf("Janela").click("Abrir janela");
    await until(() => cardOf("Janela").message.textContent !== "", "aviso");
    expect(cardOf("Janela").message.textContent).toBe("abrir janela só funciona no app");

    const { commands } = installShell("grupos");
    cardOf("Janela").click("Abrir janela");
    expect(cardOf("Janela").message.textContent).toBe("");
    await until(() => commands.length === 1, "comando");
    expect(commands).toEqual([{ command: "open_group_window", args: { grupoId: id, nome: "Janela" } }]);
  });

  it("deletes without asking; a failure shows its status and message", async () => {
    const confirm = vi.spyOn(window, "confirm");
    const account = await signedInAccount(gateway.baseUrl);
    const gone = await account.group("Já excluído");
    await account.group("Temporário");
    await account.group("Fica");
    await start();
    await account.call("DELETE", `/v1/groups/${gone.id}`);
    const stale = cardOf("Já excluído");
    stale.click("Excluir");
    await until(() => stale.message.textContent !== "", "falha");
    expect(stale.message.textContent).toBe(`404 · Grupo desconhecido: ${gone.id}.`);
    expect(stale.message.className).toBe("msg err");

    cardOf("Temporário").click("Excluir");
    await until(() => cards().length === 1, "excluído");
    expect(cardOf("Fica").card).toBeDefined();
    expect(confirm).not.toHaveBeenCalled();
  });
});

describe("creating a group", () => {
  it("creates from the trimmed name with the button only, empties the field, and alerts the limit on 409", async () => {
    const alerts = catchAlerts();
    await signedInAccount(gateway.baseUrl);
    await start();
    el.nome.value = "   ";
    el.criar.click();
    el.nome.value = "Reunião cliente";
    el.nome.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
    expect(net.sent).toHaveLength(1);

    for (const nome of ["  Reunião cliente  ", "Dois", "Três"]) {
      el.nome.value = nome;
      el.criar.click();
      await until(() => el.nome.value === "" && cards().length > 0 && net.sent.at(-1)!.startsWith("GET"), `criar ${nome}`);
    }
    expect(cards().map((c) => c.querySelector(".name")?.textContent)).toEqual(["Reunião cliente", "Dois", "Três"]);

    el.nome.value = "Quarto";
    el.criar.click();
    await expect(alerts.next()).resolves.toBe("Limite de grupos atingido. Você já tem 3 grupos ativos; arquive um para liberar espaço.");
    expect(alerts.shown).toHaveLength(1);
    expect(el.nome.value).toBe("Quarto");
  });
});

describe("the live section", () => {
  it("shows each result of a tab as a line under the tab's title, partial ones marked, and its budget", async () => {
    const account = await signedInAccount(gateway.baseUrl);
    const vendas = await account.group("Vendas", 5);
    await start();
    await subscribed();

    const title = "Meet — cliente <script>";
    const tab = await pair(vendas.codigo, title);
    await pair(vendas.codigo, "Outra aba");
    // An interim line after each whole second of speech, then the final.
    tab.speak(3.5);
    await until(() => lines(liveCard(title)).length === 4, "quatro linhas");
    expect(lines(liveCard(title))).toEqual([
      ...[1, 2, 3].map((s) => `partial: … ${TabExtension.heard(s, { interim: true })}`),
      `final: ${TabExtension.heard(3.5)}`,
    ]);
    // 5 credits shared by two tabs, less the first of the 4 seconds heard: 120 seconds each.
    expect(liveCard(title)?.querySelector(".budget")?.textContent).toBe("⏳ ~2 min (2 fonte(s)) · carteira 4 créd");
    expect(el.live.querySelector("script")).toBeNull();
  });

  it("shows a group's exhausted wallet and refreshes the list", async () => {
    const account = await signedInAccount(gateway.baseUrl);
    const grupo = await account.group("Curto", 1);
    await start();
    await subscribed();
    const tab = await pair(grupo.codigo, "Aula");
    tab.speak(0.6);
    await until(() => lines(liveCard("Aula")).length === 1, "primeira linha");
    tab.silence(60);
    const budget = () => liveCard("Aula")?.querySelector<HTMLElement>(".budget");
    await until(() => budget()?.textContent === "🛑 crédito do grupo acabou", "crédito acabou");
    expect(budget()?.className).toBe("budget err");
    await until(() => cardOf("Curto").pill() === "carteira: 0 créd", "lista atualizada");
  });

  it("exchanges the token again when the gateway calls it invalid, and follows the groups again", async () => {
    const account = await signedInAccount(gateway.baseUrl);
    const grupo = await account.group("Longo", 2);
    // The new exchange waits until the lost line has gone by, so it cannot
    // reach the page once it has subscribed again.
    let release = () => {};
    const held = new Promise<void>((r) => (release = r));
    await start(gateway.baseUrl, async (url, init) => {
      if (url.endsWith("/v1/auth/token")) await held;
      return net.fetch(url, init);
    });
    await subscribed();
    const tab = await pair(grupo.codigo, "Chamada");
    tab.speak(0.6);
    await until(() => lines(liveCard("Chamada")).length === 1, "antes");

    clock.offsetMs = 2 * 3600_000;
    await gateway.tabAudio.speakUnheard(tab, 0.7);
    release();
    await until(() => el.wsStatus.textContent === "assinando (todos os grupos)" && net.sent.at(-1) === "POST /v1/auth/token", "nova assinatura");
    const fresh = localStorage.getItem("veloro.accessToken");
    expect(fresh).not.toBe(account.token);
    await gateway.tabAudio.until(() => gateway.tabAudio.pages.some((p) => p.token === fresh && p.subscribed));
    tab.speak(0.8);
    await until(() => lines(liveCard("Chamada")).length === 2, "depois");
    expect(lines(liveCard("Chamada"))).toEqual([`final: ${TabExtension.heard(0.6)}`, `final: ${TabExtension.heard(0.8)}`]);
    expect(el.authLine.textContent).toBe("conectado · saldo geral: 18 créditos");
  });

  it("stays disconnected when the user disconnects while the token is exchanged again", async () => {
    const account = await signedInAccount(gateway.baseUrl);
    const grupo = await account.group("Interrompido", 1);
    let release = () => {};
    const held = new Promise<void>((r) => (release = r));
    let exchangeSeen = () => {};
    const exchanging = new Promise<void>((r) => (exchangeSeen = r));
    await startGroupList({
      baseUrl: gateway.baseUrl,
      fetch: async (url, init) => {
        if (url.endsWith("/v1/auth/token")) {
          exchangeSeen();
          await held;
        }
        return net.fetch(url, init);
      },
    });
    await subscribed();
    const tab = await pair(grupo.codigo, "Aba");
    clock.offsetMs = 2 * 3600_000;
    tab.speak(0.6);
    await exchanging;
    expect(el.wsStatus.textContent).toBe("re-autenticando…");
    el.unsub.click();
    // The new token is in once the page says it is connected again.
    const reauthenticated = new Promise<void>((r) => new MutationObserver(() => r()).observe(el.authLine, { childList: true }));
    release();
    await reauthenticated;
    // Whatever the socket does with the new token happens in the tasks already queued.
    await new Promise((r) => setImmediate(r));
    expect(el.wsStatus.textContent).toBe("desconectado");
    await gateway.tabAudio.until(() => gateway.tabAudio.pages.length === 0);
  });

  it("disconnects on request and connects again without doing anything while connected", async () => {
    await signedInAccount(gateway.baseUrl);
    await start();
    await subscribed();
    el.subscribe.click();
    expect(el.wsStatus.textContent).toBe("assinando (todos os grupos)");
    el.unsub.click();
    expect(el.wsStatus.textContent).toBe("desconectado");
    await gateway.tabAudio.until(() => gateway.tabAudio.pages.length === 0);
    await subscribed();
  });
});
