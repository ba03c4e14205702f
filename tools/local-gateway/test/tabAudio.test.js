import assert from "node:assert/strict";
import { EventEmitter, once } from "node:events";
import { after, describe, it } from "node:test";
import WebSocket from "ws";
import { PairingError, TabExtension } from "../src/extension.js";
import { startGateway } from "./helpers.js";

const clock = { now: Date.parse("2026-03-01T12:00:00Z") };
const { gateway, request, signIn } = await startGateway({ now: () => clock.now, initialCredits: 20 });
after(() => gateway.close());

const pageUrl = `ws://127.0.0.1:${gateway.port}/v1/tab-audio`;

// A desktop page's socket: what it received, and its message number `i`
// (counted from 0) once it has arrived.
async function openPage() {
  const ws = new WebSocket(pageUrl);
  const received = [];
  const arrived = new EventEmitter();
  ws.on("message", (data) => {
    received.push(JSON.parse(data.toString()));
    arrived.emit("message");
  });
  await once(ws, "open");
  const at = async (i) => {
    while (received.length <= i) await once(arrived, "message");
    return received[i];
  };
  return {
    ws,
    received,
    at,
    send: (message) => ws.send(typeof message === "string" ? message : JSON.stringify(message)),
    // The first message after those received so far.
    next: () => at(received.length),
  };
}

async function subscribedPage(token, grupos) {
  const page = await openPage();
  page.send({ t: "hello", protocol: 1, token });
  assert.deepEqual(await page.next(), { t: "welcome" });
  page.send(grupos ? { t: "subscribe", grupos } : { t: "subscribe" });
  assert.deepEqual(await page.next(), { t: "subscribed" });
  return page;
}

async function groupWithCode(token, nome, creditos = 0) {
  const { id } = (await request("/v1/groups", { method: "POST", body: { nome }, token })).json.grupo;
  if (creditos) await request(`/v1/groups/${id}/allocate`, { method: "POST", body: { creditos }, token });
  const { hash } = (await request(`/v1/groups/${id}/pairing-hash`, { method: "POST", body: {}, token })).json;
  return { id, hash };
}

// Every page has received `count` messages: each delivery goes to all pages
// in one pass, so a page that has more would have been sent something extra.
const settled = (pages, count) => Promise.all(pages.map((p) => p.at(count - 1)));

describe("the tab-audio socket", { timeout: 30000 }, () => {
  it("greets a page only with protocol 1 and a token it issued, and wants the greeting first", async () => {
    const page = await openPage();
    const answers = [];
    for (const message of [
      { t: "subscribe" },
      { t: "hello", protocol: 1, token: "lgw_desconhecido" },
      { t: "hello", protocol: 2, token: await signIn() },
      { t: "hello", protocol: 1 },
    ]) {
      page.send(message);
      answers.push(await page.next());
    }
    assert.deepEqual(answers.map((a) => a.code), ["hello_esperado", "token_invalido", "protocolo_nao_suportado", "token_invalido"]);
    page.send("isto não é JSON");
    page.send({ sem: "tipo" });
    page.send({ t: "hello", protocol: 1, token: await signIn() });
    assert.deepEqual(await page.next(), { t: "welcome" }, "frames that are not messages are ignored");
    page.ws.close();
  });

  it("pairs a tab by code and sends what it says to the pages that follow its group, and only to them", async () => {
    const token = await signIn();
    const vendas = await groupWithCode(token, "Vendas", 2);
    const outro = await groupWithCode(token, "Outro", 1);
    const all = await subscribedPage(token);
    const onlyVendas = await subscribedPage(token, [vendas.id]);
    const onlyOutro = await subscribedPage(token, [outro.id]);
    const stranger = await subscribedPage(await signIn());

    const tab = await TabExtension.pair(gateway.origin, vendas.hash, { titulo: "Meet — cliente <b>" });
    assert.equal(tab.grupoId, vendas.id);
    const attached = { t: "budget", grupoId: vendas.id, segundosRestantes: 120, fontesAtivas: 1, creditosCarteira: 2 };
    tab.transcript("bom dia", { isFinal: false });
    tab.transcript("bom dia a todos");
    await settled([all, onlyVendas], 5);
    const said = [
      { t: "transcript", grupoId: vendas.id, isFinal: false, text: "bom dia", source: { title: "Meet — cliente <b>" } },
      { t: "transcript", grupoId: vendas.id, isFinal: true, text: "bom dia a todos", source: { title: "Meet — cliente <b>" } },
    ];
    assert.deepEqual(all.received.slice(2), [attached, ...said]);
    assert.deepEqual(onlyVendas.received.slice(2), [attached, ...said]);

    const other = await TabExtension.pair(gateway.origin, outro.hash);
    other.transcript("sem título");
    await settled([all, onlyOutro], 4);
    assert.deepEqual(onlyOutro.received.at(-1), { t: "transcript", grupoId: outro.id, isFinal: true, text: "sem título" });
    await settled([all], 7);
    assert.equal(onlyVendas.received.length, 5, "nothing of the other group");
    assert.deepEqual(stranger.received, [{ t: "welcome" }, { t: "subscribed" }]);
    await Promise.all([tab.close(), other.close()]);
  });

  it("refuses a tab with an unknown code or after its group was archived, and lets go of tabs of an archived group", async () => {
    const token = await signIn();
    const group = await groupWithCode(token, "Arquivável");
    await assert.rejects(TabExtension.pair(gateway.origin, "VG-AAAA-AAAA"), new PairingError("codigo_invalido"));
    const tab = await TabExtension.pair(gateway.origin, group.hash);
    const closed = once(tab, "close");
    await request(`/v1/groups/${group.id}/archive`, { method: "POST", body: { arquivado: true }, token });
    assert.deepEqual((await closed)[0], { code: 4404, reason: "grupo_arquivado" });
    await assert.rejects(TabExtension.pair(gateway.origin, group.hash), PairingError);
  });

  it("meters the tabs' seconds from the wallet, shares what is left among them, and says when it ran out", async () => {
    const token = await signIn();
    const group = await groupWithCode(token, "Medido", 2);
    const page = await subscribedPage(token, [group.id]);
    const first = await TabExtension.pair(gateway.origin, group.hash);
    const second = await TabExtension.pair(gateway.origin, group.hash);
    const budget = (segundosRestantes, fontesAtivas, creditosCarteira, t = "budget") =>
      ({ t, grupoId: group.id, segundosRestantes, fontesAtivas, creditosCarteira });

    // A credit leaves the wallet with its first second.
    assert.deepEqual(await first.use(10), budget(55, 2, 1, "uso"));
    assert.deepEqual(await second.use(50), budget(30, 2, 1, "uso"));
    assert.deepEqual(await first.use(60), budget(0, 2, 0, "uso"));
    await settled([page], 8);
    assert.deepEqual(page.received.slice(2), [
      budget(120, 1, 2),
      budget(60, 2, 2),
      budget(55, 2, 1),
      budget(30, 2, 1),
      budget(0, 2, 0),
      { t: "budget_exhausted", grupoId: group.id },
    ]);
    assert.deepEqual(await second.seen((m) => m.t === "budget_exhausted"), { t: "budget_exhausted", grupoId: group.id });

    second.transcript("depois do fim");
    assert.deepEqual(await second.next((m) => m.t === "error"), { t: "error", code: "sem_credito" });
    assert.deepEqual(await first.use(1), { t: "error", code: "sem_credito" });

    await request(`/v1/groups/${group.id}/allocate`, { method: "POST", body: { creditos: 1 }, token });
    assert.deepEqual(await page.at(8), budget(30, 2, 1));
    await first.close();
    assert.deepEqual(await page.at(9), budget(60, 1, 1));
    await second.close();
  });

  it("tells a page once that its token lapsed, at the next message meant for it, and sends it nothing more", async () => {
    const token = await signIn();
    const group = await groupWithCode(token, "Expira", 1);
    const page = await subscribedPage(token);
    const tab = await TabExtension.pair(gateway.origin, group.hash);
    await settled([page], 3);
    clock.now += 3600_000;
    tab.transcript("primeira depois de expirar");
    tab.transcript("segunda");
    assert.deepEqual(await page.next(), { t: "error", code: "token_invalido" });
    const fresh = await subscribedPage(await signIn(`outro-${Math.random()}`));
    tab.transcript("terceira");
    await tab.close();
    assert.deepEqual(page.received.slice(3), [{ t: "error", code: "token_invalido" }]);
    assert.deepEqual(fresh.received, [{ t: "welcome" }, { t: "subscribed" }]);
  });

  it("keeps the results a page makes for its own groups, for the web mirror", async () => {
    const token = await signIn();
    const group = await groupWithCode(token, "Resumos");
    const page = await subscribedPage(token, [group.id]);
    page.send({ t: "result", grupoId: group.id, kind: "resumo", titulo: "Resumo", texto: "Combinaram o prazo." });
    page.send({ t: "result", grupoId: "g-de-outra-conta", kind: "resumo", titulo: "Resumo", texto: "x" });
    assert.deepEqual(await page.next(), { t: "error", code: "resultado_invalido" });
    assert.deepEqual(gateway.groups.groups.get(group.id).resultados, [{ kind: "resumo", titulo: "Resumo", texto: "Combinaram o prazo." }]);
  });
});
