import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { backends, gatewayOn, openDatabase, type Answer } from "./support/gateway.ts";
import { fakeSpeechListen, SPEECH_KEY } from "./support/providers.ts";
import { pairTab, sendAudio, SocketEnd, subscribedPage, takenIn, wsUrl } from "./support/sockets.ts";

function assertError(answer: Answer, status: number, codigo: string) {
  assert.equal(answer.status, status, answer.text);
  assert.equal(answer.json.codigo, codigo);
}

const names = (list: { grupos: { nome: string; arquivado: boolean }[] }) => list.grupos.map((g) => g.nome + (g.arquivado ? " (arquivado)" : ""));

// Every page has received `count` messages: each delivery goes to all pages
// in one pass, so a page that has more would have been sent something extra.
const settled = (pages: SocketEnd[], count: number) => Promise.all(pages.map((p) => p.at(count - 1)));

// A transcript of the group's, with that text, once the page has it.
const said = (page: SocketEnd, grupoId: string, text: string) => page.find((m) => m.t === "transcript" && m.grupoId === grupoId && m.text === text);

// Everything the page received is about its own group, or about none.
const onlyAbout = (page: SocketEnd, grupoId: string) => page.received.filter((m) => "grupoId" in m && m.grupoId !== grupoId);

let listen: Awaited<ReturnType<typeof fakeSpeechListen>>;
before(async () => {
  listen = await fakeSpeechListen();
});
after(() => listen.close());

for (const backend of backends()) {
  describe(`groups and tab audio on ${backend.name}`, () => {
    let g: Awaited<ReturnType<typeof gatewayOn>>;
    let databaseUrl: string;
    before(async () => {
      databaseUrl = await backend.databaseUrl();
      g = await gatewayOn(databaseUrl, { VELORO_STT_API_URL: listen.url, VELORO_STT_API_KEY: SPEECH_KEY });
    });
    after(() => g.gateway.close());

    const post = (path: string, token: string | undefined, body: unknown = {}) => g.request(path, { method: "POST", body, token });
    const list = async (token: string, archived = true) => (await g.request(`/v1/groups${archived ? "?arquivadas=true" : ""}`, { token })).json;
    async function groupWithCode(token: string, nome: string, creditos = 0) {
      const { id } = (await post("/v1/groups", token, { nome })).json.grupo;
      if (creditos) await post(`/v1/groups/${id}/allocate`, token, { creditos });
      const { hash } = (await post(`/v1/groups/${id}/pairing-hash`, token)).json;
      return { id: id as string, hash: hash as string };
    }

    it("keeps three active groups at most: a fourth is 409, archiving frees a place, restoring into a full list is 409", async () => {
      const token = await g.signIn();
      assert.deepEqual(await list(token), { saldoConta: 20, maxAtivas: 3, grupos: [] });
      const ids: string[] = [];
      for (const nome of ["Vendas", "  Suporte  ", "Aula"]) {
        const created = await post("/v1/groups", token, { nome });
        assert.equal(created.status, 201);
        ids.push(created.json.grupo.id);
      }
      assert.ok(ids.every((id) => /^[A-Za-z0-9-]+$/.test(id)), "ids fit in a window label");
      const refused = await post("/v1/groups", token, { nome: "Quarto" });
      assertError(refused, 409, "limite_grupos");
      assert.match(refused.json.mensagem, /3 grupos ativos/);
      assert.equal((await post(`/v1/groups/${ids[1]}/archive`, token, { arquivado: true })).json.grupo.arquivado, true);
      assert.equal((await post("/v1/groups", token, { nome: "Quarto" })).status, 201);
      assertError(await post(`/v1/groups/${ids[1]}/archive`, token, { arquivado: false }), 409, "limite_grupos");
      assert.deepEqual(names(await list(token)), ["Vendas", "Suporte (arquivado)", "Aula", "Quarto"]);
      assert.deepEqual(names(await list(token, false)), ["Vendas", "Aula", "Quarto"]);
    });

    it("moves credits into a wallet once per request, and refuses what is not a positive whole amount or more than the balance", async () => {
      const token = await g.signIn();
      const { id } = (await post("/v1/groups", token, { nome: "Carteira" })).json.grupo;
      const allocated = await post(`/v1/groups/${id}/allocate`, token, { creditos: 7 });
      assert.deepEqual(allocated.json, { grupo: { id, nome: "Carteira", creditos: 7, arquivado: false }, saldoConta: 13 });
      for (const creditos of [0, -2, 1.5, "3", null]) {
        assertError(await post(`/v1/groups/${id}/allocate`, token, { creditos }), 400, "requisicao_invalida");
      }
      assertError(await post(`/v1/groups/${id}/allocate`, token, { creditos: 14 }), 402, "saldo_insuficiente");
      const retried = () => g.request(`/v1/groups/${id}/allocate`, { method: "POST", body: { creditos: 2 }, token, headers: { "Idempotency-Key": "alocar-1" } });
      await Promise.all([retried(), retried(), retried()]);
      assert.equal((await list(token)).saldoConta, 11);
      assert.equal((await list(token)).grupos[0].creditos, 9);
    });

    it("hands out a pairing code shown once and kept hashed, which a new one replaces; none for an archived group", async () => {
      const token = await g.signIn();
      const { id } = (await post("/v1/groups", token, { nome: "Pareamento" })).json.grupo;
      const first = (await post(`/v1/groups/${id}/pairing-hash`, token)).json.hash;
      const second = (await post(`/v1/groups/${id}/pairing-hash`, token)).json.hash;
      assert.match(first, /^VG-[A-HJ-NP-Z2-9]{4}-[A-HJ-NP-Z2-9]{4}$/);
      assert.notEqual(first, second);
      const db = openDatabase(databaseUrl);
      try {
        const [row] = await db.query<{ code_hash: string }>("SELECT code_hash FROM tab_groups WHERE id = $1", [id]);
        assert.match(row!.code_hash, /^[0-9a-f]{64}$/);
      } finally {
        await db.close();
      }
      await assert.rejects(pairTab(g.gateway.url, first), { code: "codigo_invalido" });
      const tab = await pairTab(g.gateway.url, second.toLowerCase());
      assert.equal(tab.grupoId, id, "a code typed in lower case still pairs");
      const closed = tab.whenClosed();
      await post(`/v1/groups/${id}/archive`, token, { arquivado: true });
      assert.deepEqual(await closed, { code: 4404, reason: "grupo_arquivado" });
      await assert.rejects(pairTab(g.gateway.url, second), { code: "codigo_invalido" });
      assertError(await post(`/v1/groups/${id}/pairing-hash`, token), 409, "grupo_arquivado");
    });

    it("deletes a group with an empty answer, lets go of its tabs, and keeps each account's groups to itself", async () => {
      const owner = await g.signIn();
      const stranger = await g.signIn();
      const { id, hash } = await groupWithCode(owner, "Privado");
      for (const answer of await Promise.all([
        post(`/v1/groups/${id}/allocate`, stranger, { creditos: 1 }),
        post(`/v1/groups/${id}/pairing-hash`, stranger),
        post(`/v1/groups/${id}/archive`, stranger, { arquivado: true }),
        g.request(`/v1/groups/${id}`, { method: "DELETE", token: stranger }),
      ])) {
        assertError(answer, 404, "grupo_nao_encontrado");
      }
      assert.deepEqual((await list(stranger)).grupos, []);
      const tab = await pairTab(g.gateway.url, hash);
      const deleted = await g.request(`/v1/groups/${id}`, { method: "DELETE", token: owner });
      assert.deepEqual([deleted.status, deleted.text], [204, ""]);
      assert.deepEqual(await tab.whenClosed(), { code: 4404, reason: "grupo_excluido" });
      assertError(await g.request(`/v1/groups/${id}`, { method: "DELETE", token: owner }), 404, "grupo_nao_encontrado");
    });

    it("greets a page only with protocol 1 and a token it issued, wants the greeting first, and ignores frames that are no message", async () => {
      const page = await SocketEnd.open(wsUrl(g.gateway.url, "/v1/tab-audio"));
      const answers = [];
      for (const message of [
        { t: "subscribe" },
        { t: "hello", protocol: 1, token: "vgw_desconhecido" },
        { t: "hello", protocol: 2, token: await g.signIn() },
        { t: "hello", protocol: 1 },
      ]) {
        page.send(message);
        answers.push((await page.next()).code);
      }
      assert.deepEqual(answers, ["hello_esperado", "token_invalido", "protocolo_nao_suportado", "token_invalido"]);
      page.send("isto não é JSON");
      page.send({ sem: "tipo" });
      page.send({ t: "hello", protocol: 1, token: await g.signIn() });
      assert.deepEqual(await page.next(), { t: "welcome" });
      await page.close();
    });

    it("pairs a tab by code and sends what is heard in its audio to the pages that follow its group, and only to them", async () => {
      const token = await g.signIn();
      const vendas = await groupWithCode(token, "Vendas", 2);
      const outro = await groupWithCode(token, "Outro", 1);
      const all = await subscribedPage(g.gateway.url, token);
      const onlyVendas = await subscribedPage(g.gateway.url, token, [vendas.id]);
      const onlyOutro = await subscribedPage(g.gateway.url, token, [outro.id]);
      const stranger = await subscribedPage(g.gateway.url, await g.signIn());

      const tab = await pairTab(g.gateway.url, vendas.hash, "Meet — cliente <b>");
      const attached = { t: "budget", grupoId: vendas.id, segundosRestantes: 120, fontesAtivas: 1, creditosCarteira: 2 };
      assert.deepEqual(await settled([all, onlyVendas], 3), [attached, attached]);
      sendAudio(tab, 2);
      for (const page of [all, onlyVendas]) {
        for (const text of ["segundo 1", "segundo 2"]) {
          assert.deepEqual(await said(page, vendas.id, text), { t: "transcript", grupoId: vendas.id, isFinal: true, text, source: { title: "Meet — cliente <b>" } });
        }
      }
      const other = await pairTab(g.gateway.url, outro.hash);
      sendAudio(other, 1);
      assert.deepEqual(await said(onlyOutro, outro.id, "segundo 1"), { t: "transcript", grupoId: outro.id, isFinal: true, text: "segundo 1" });
      await said(all, outro.id, "segundo 1");
      // The last news of each group: once a page has it, it has had all before it.
      await tab.close();
      await other.close();
      for (const [page, grupoId] of [[all, outro.id], [onlyVendas, vendas.id], [onlyOutro, outro.id]] as const) {
        await page.find((m) => m.t === "budget" && m.grupoId === grupoId && m.fontesAtivas === 0);
      }
      assert.deepEqual(onlyAbout(onlyVendas, vendas.id), [], "nothing of the other group");
      assert.deepEqual(onlyAbout(onlyOutro, outro.id), []);
      assert.deepEqual(stranger.received, [{ t: "welcome" }, { t: "subscribed" }]);
      for (const end of [all, onlyVendas, onlyOutro, stranger]) await end.close();
    });

    it("welcomes a tab with its group's name and budget, tells every tab of the group its budgets, and shows a tab's new title from then on", async () => {
      const token = await g.signIn();
      const group = await groupWithCode(token, "Reunião cliente", 2);
      const page = await subscribedPage(g.gateway.url, token, [group.id]);
      const budget = (segundosRestantes: number, fontesAtivas: number) => ({ grupoId: group.id, segundosRestantes, fontesAtivas, creditosCarteira: 2 });
      const tab = await pairTab(g.gateway.url, group.hash, "Meet — parte 1");
      assert.deepEqual(tab.received[0], { t: "welcome", nome: "Reunião cliente", ...budget(120, 1) });
      const second = await pairTab(g.gateway.url, group.hash);
      assert.deepEqual(second.received[0], { t: "welcome", nome: "Reunião cliente", ...budget(60, 2) });
      assert.deepEqual(await tab.find((m) => m.fontesAtivas === 2), { t: "budget", ...budget(60, 2) });

      const heard = (text: string) => said(page, group.id, text);
      sendAudio(tab, 1);
      assert.deepEqual((await heard("segundo 1")).source, { title: "Meet — parte 1" });
      // The audio after a title is heard under it, once the gateway has taken the title in.
      tab.send({ t: "title", titulo: "Meet — parte 2 <i>" });
      await takenIn(tab);
      sendAudio(tab, 1);
      assert.deepEqual((await heard("segundo 2")).source, { title: "Meet — parte 2 <i>" });
      tab.send({ t: "title", titulo: "" });
      await takenIn(tab);
      sendAudio(tab, 1);
      assert.equal((await heard("segundo 3")).source, undefined);

      for (const [message, code] of [
        [{ t: "title" }, "mensagem_invalida"],
        [{ t: "title", titulo: 7 }, "mensagem_invalida"],
        [{ t: "title", titulo: "x".repeat(2001) }, "mensagem_invalida"],
      ] as const) {
        const from = tab.received.length;
        tab.send(message);
        assert.deepEqual(await tab.find((m) => m.t === "error", from), { t: "error", code }, JSON.stringify(message).slice(0, 40));
      }
      const stranger = await SocketEnd.open(wsUrl(g.gateway.url, "/v1/tab-audio/source"));
      stranger.send({ t: "title", titulo: "sem código" });
      assert.deepEqual(await stranger.next(), { t: "error", code: "hello_esperado" });
      for (const end of [tab, second, stranger, page]) await end.close();
    });

    it("meters the tabs' seconds from the wallet, shares what is left among them, and says when it ran out", async () => {
      const token = await g.signIn();
      const group = await groupWithCode(token, "Medido", 2);
      const page = await subscribedPage(g.gateway.url, token, [group.id]);
      const first = await pairTab(g.gateway.url, group.hash);
      await page.at(2);
      const second = await pairTab(g.gateway.url, group.hash);
      await page.at(3);
      const budget = (segundosRestantes: number, fontesAtivas: number, creditosCarteira: number, t = "budget") => ({
        t,
        grupoId: group.id,
        segundosRestantes,
        fontesAtivas,
        creditosCarteira,
      });
      const budgets = () => page.received.filter((m) => m.t === "budget").map((m) => [m.segundosRestantes, m.fontesAtivas, m.creditosCarteira]);
      // Each second of audio is charged as it arrives; a credit leaves the wallet with its first second.
      sendAudio(first, 10);
      assert.deepEqual(await page.find((m) => m.segundosRestantes === 55), budget(55, 2, 1));
      sendAudio(second, 50);
      assert.deepEqual(await page.find((m) => m.segundosRestantes === 30), budget(30, 2, 1));
      sendAudio(first, 60);
      assert.deepEqual(await page.find((m) => m.t === "budget_exhausted"), { t: "budget_exhausted", grupoId: group.id });
      // In between, the budget only fell, a credit at a time out of the wallet.
      const [attached, shared, ...charged] = budgets();
      assert.deepEqual([attached, shared, charged.at(-1)], [[120, 1, 2], [60, 2, 2], [0, 2, 0]]);
      charged.forEach(([segundos, fontes, creditos], i) => {
        assert.equal(fontes, 2);
        assert.equal(creditos, segundos >= 30 ? 1 : 0, `${segundos} s`);
        if (i > 0) assert.ok(segundos <= charged[i - 1]![0]!, "falling");
      });
      for (const tab of [first, second]) {
        assert.deepEqual(await tab.find((m) => m.t === "budget_exhausted"), { t: "budget_exhausted", grupoId: group.id });
        assert.deepEqual(await tab.find((m) => m.segundosRestantes === 0), budget(0, 2, 0), "the tabs hear the budget fall");
      }
      // Audio after the wallet ran out is neither transcribed nor charged.
      // (What the provider still held of earlier audio may come back as its
      // streams close, so the pages' budgets are looked for, not counted.)
      const streamsBefore = listen.state.streams;
      sendAudio(first, 1);
      await takenIn(first);
      const exhaustedAt = page.received.length;
      await post(`/v1/groups/${group.id}/allocate`, token, { creditos: 1 });
      const budgetAfter = (m: { t: string }) => m.t === "budget";
      assert.deepEqual(await page.find(budgetAfter, exhaustedAt), budget(30, 2, 1));
      const allocatedAt = page.received.findIndex((m, i) => i >= exhaustedAt && budgetAfter(m));
      await first.close();
      assert.deepEqual(await page.find(budgetAfter, allocatedAt + 1), budget(60, 1, 1));
      assert.equal(listen.state.streams, streamsBefore);
      // However many tabs were billing, the wallet ran out once.
      assert.equal(page.received.filter((m) => m.t === "budget_exhausted").length, 1);
      await second.close();
      await page.close();
    });

    it("keeps the results a page makes for its own groups, for the web mirror", async () => {
      const token = await g.signIn();
      const group = await groupWithCode(token, "Resumos");
      const page = await subscribedPage(g.gateway.url, token, [group.id]);
      page.send({ t: "result", grupoId: group.id, kind: "resumo", titulo: "Resumo", texto: "Combinaram o prazo." });
      page.send({ t: "result", grupoId: "g-de-outra-conta", kind: "resumo", titulo: "Resumo", texto: "x" });
      assert.deepEqual(await page.next(), { t: "error", code: "resultado_invalido" });
      const db = openDatabase(databaseUrl);
      try {
        assert.deepEqual(await db.query("SELECT kind, titulo, texto FROM group_results WHERE group_id = $1", [group.id]), [
          { kind: "resumo", titulo: "Resumo", texto: "Combinaram o prazo." },
        ]);
      } finally {
        await db.close();
      }
      await page.close();
    });
  });
}

describe("two instances on one PostgreSQL", () => {
  const [, postgres] = backends();
  it("share a group's live transcript and budget: a tab paired through one reaches a desktop subscribed through the other", async () => {
    const databaseUrl = await postgres!.databaseUrl();
    // A long line travels through the database rather than in the notification.
    const long = ("palavra ".repeat(499).trim() + " ç".repeat(500)).slice(0, 4000).trimEnd();
    const longListen = await fakeSpeechListen((second) => (second === 2 ? long : "olá de outra instância"));
    const speech = { VELORO_STT_API_URL: longListen.url, VELORO_STT_API_KEY: SPEECH_KEY };
    const a = await gatewayOn(databaseUrl, speech);
    const b = await gatewayOn(databaseUrl, speech);
    try {
      const token = await a.signIn();
      const { id } = (await a.request("/v1/groups", { method: "POST", body: { nome: "Compartilhado" }, token })).json.grupo;
      await b.request(`/v1/groups/${id}/allocate`, { method: "POST", body: { creditos: 1 }, token });
      const { hash } = (await a.request(`/v1/groups/${id}/pairing-hash`, { method: "POST", body: {}, token })).json;
      const page = await subscribedPage(a.gateway.url, token, [id]);
      const tab = await pairTab(b.gateway.url, hash, "Aba em B");
      sendAudio(tab, 2);
      assert.deepEqual(await said(page, id, "olá de outra instância"), {
        t: "transcript",
        grupoId: id,
        isFinal: true,
        text: "olá de outra instância",
        source: { title: "Aba em B" },
      });
      assert.deepEqual((await said(page, id, long)).source, { title: "Aba em B" });
      assert.deepEqual(page.received[2], { t: "budget", grupoId: id, segundosRestantes: 60, fontesAtivas: 1, creditosCarteira: 1 });
      sendAudio(tab, 58);
      assert.deepEqual(await page.find((m) => m.t === "budget_exhausted"), { t: "budget_exhausted", grupoId: id });
      const closed = tab.whenClosed();
      await a.request(`/v1/groups/${id}/archive`, { method: "POST", body: { arquivado: true }, token });
      assert.deepEqual(await closed, { code: 4404, reason: "grupo_arquivado" });
      await page.close();
    } finally {
      await a.gateway.close();
      await b.gateway.close();
      await longListen.close();
    }
  });
});

describe("a tab's audio transcribed through the speech provider", () => {
  let listen: Awaited<ReturnType<typeof fakeSpeechListen>>;
  before(async () => {
    listen = await fakeSpeechListen();
  });
  after(() => listen.close());

  for (const backend of backends()) {
    it(`on ${backend.name}: reaches the group's pages as transcripts, is metered from the wallet by the seconds received, and stops when it ran out`, async () => {
      const g = await gatewayOn(await backend.databaseUrl(), { VELORO_STT_API_URL: listen.url, VELORO_STT_API_KEY: SPEECH_KEY });
      try {
        const token = await g.signIn();
        const { id } = (await g.request("/v1/groups", { method: "POST", body: { nome: "Áudio" }, token })).json.grupo;
        await g.request(`/v1/groups/${id}/allocate`, { method: "POST", body: { creditos: 1 }, token });
        const { hash } = (await g.request(`/v1/groups/${id}/pairing-hash`, { method: "POST", body: {}, token })).json;
        const page = await subscribedPage(g.gateway.url, token, [id]);
        const tab = await pairTab(g.gateway.url, hash, "Reunião");
        const frame = Buffer.alloc(3200); // 100 ms of 16-bit mono 16 kHz audio
        for (let i = 0; i < 25; i++) tab.ws.send(frame);
        const said = (text: string) => page.find((m) => m.t === "transcript" && m.text === text);
        assert.deepEqual(await said("segundo 2"), { t: "transcript", grupoId: id, isFinal: true, text: "segundo 2", source: { title: "Reunião" } });
        await page.find((m) => m.t === "budget" && m.segundosRestantes === 58);
        // The tab hears its budget fall as the page does.
        assert.deepEqual(await tab.find((m) => m.t === "budget" && m.segundosRestantes === 58), {
          t: "budget",
          grupoId: id,
          segundosRestantes: 58,
          fontesAtivas: 1,
          creditosCarteira: 0,
        });
        tab.send({ t: "title", titulo: "Reunião — parte 2" });
        const query = listen.state.queries.at(-1)!;
        assert.equal(query.get("model"), "nova-3");
        assert.equal(query.get("channels"), "1");
        // The last half second is asked for on the way out, and charged.
        await tab.close();
        assert.deepEqual((await said("resto de 0.50 s")).source, { title: "Reunião — parte 2" });
        assert.equal(listen.state.closeStreams >= 1, true);
        const left = await page.find((m) => m.t === "budget" && m.fontesAtivas === 0);
        assert.equal(left.segundosRestantes, 57);
        const second = await pairTab(g.gateway.url, hash, "Reunião");
        for (let i = 0; i < 580; i++) second.ws.send(frame);
        assert.deepEqual(await page.find((m) => m.t === "budget_exhausted"), { t: "budget_exhausted", grupoId: id });
        assert.deepEqual(await second.find((m) => m.t === "budget_exhausted"), { t: "budget_exhausted", grupoId: id });
        await second.close();
        await page.close();
      } finally {
        await g.gateway.close();
      }
    });
  }
});
