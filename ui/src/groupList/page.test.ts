import { describe, expect, it, vi } from "vitest";
import { startTestGateway } from "../gateway/testGateway";
import { catchAlerts, installClipboard, installShell, signedInAccount, until } from "../groups/testGroupsPage";
import { gateway, el, net, start, cards, cardOf, useGroupListPage } from "./testGroupList";

useGroupListPage();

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
