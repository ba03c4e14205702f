import { describe, expect, it } from "vitest";
import { TabExtension, signedInAccount, until } from "../groups/testGroupsPage";
import { startGroupList } from "./page";
import { clock, gateway, el, net, start, cardOf, liveCard, lines, pair, subscribed, useGroupListPage } from "./testGroupList";

useGroupListPage();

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
