import assert from "node:assert/strict";
import { after, describe, it } from "node:test";
import { startGateway } from "./helpers.js";

const { gateway, request, signIn } = await startGateway({ initialCredits: 20 });
after(() => gateway.close());

const post = (path, token, body = {}) => request(path, { method: "POST", body, token });
const list = async (token, archived = true) => (await request(`/v1/groups${archived ? "?arquivadas=true" : ""}`, { token })).json;
const names = (answer) => answer.grupos.map((g) => `${g.nome}${g.arquivado ? " (arquivado)" : ""}`);

function assertError(answer, status, codigo) {
  assert.equal(answer.status, status, answer.text);
  assert.equal(answer.json.codigo, codigo);
  assert.equal(typeof answer.json.mensagem, "string");
}

describe("the groups API", () => {
  it("lists a new account's groups as none, with its balance and the active limit", async () => {
    assert.deepEqual(await list(await signIn()), { saldoConta: 20, maxAtivas: 3, grupos: [] });
  });

  it("keeps three active groups at most: a fourth is 409, archiving frees a place, restoring into a full list is 409", async () => {
    const token = await signIn();
    const ids = [];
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

  it("moves credits from the account into a wallet, and refuses what is not a positive whole amount", async () => {
    const token = await signIn();
    const { id } = (await post("/v1/groups", token, { nome: "Carteira" })).json.grupo;
    const allocated = await post(`/v1/groups/${id}/allocate`, token, { creditos: 7 });
    assert.deepEqual(allocated.json, { grupo: { id, nome: "Carteira", creditos: 7, arquivado: false }, saldoConta: 13 });
    for (const creditos of [0, -2, 1.5, "3", null, undefined]) {
      assertError(await post(`/v1/groups/${id}/allocate`, token, { creditos }), 400, "requisicao_invalida");
    }
    assertError(await post(`/v1/groups/${id}/allocate`, token, { creditos: 14 }), 402, "saldo_insuficiente");
    assert.deepEqual((await list(token)).saldoConta, 13);
  });

  it("hands out a pairing code that a new one replaces, and none for an archived group", async () => {
    const token = await signIn();
    const { id } = (await post("/v1/groups", token, { nome: "Pareamento" })).json.grupo;
    const first = (await post(`/v1/groups/${id}/pairing-hash`, token)).json.hash;
    const second = (await post(`/v1/groups/${id}/pairing-hash`, token)).json.hash;
    assert.match(first, /^VG-[A-HJ-NP-Z2-9]{4}-[A-HJ-NP-Z2-9]{4}$/);
    assert.notEqual(first, second);
    assert.equal(gateway.groups.groupForCode(first), undefined);
    assert.equal(gateway.groups.groupForCode(second.toLowerCase()).id, id, "a code typed in lower case still pairs");
    await post(`/v1/groups/${id}/archive`, token, { arquivado: true });
    assert.equal(gateway.groups.groupForCode(second), undefined, "archiving forgets the code");
    assertError(await post(`/v1/groups/${id}/pairing-hash`, token), 409, "grupo_arquivado");
  });

  it("deletes a group with an empty answer; after that it is unknown", async () => {
    const token = await signIn();
    const { id } = (await post("/v1/groups", token, { nome: "Temporário" })).json.grupo;
    const deleted = await request(`/v1/groups/${id}`, { method: "DELETE", token });
    assert.deepEqual([deleted.status, deleted.text], [204, ""]);
    assertError(await request(`/v1/groups/${id}`, { method: "DELETE", token }), 404, "grupo_nao_encontrado");
    assert.deepEqual((await list(token)).grupos, []);
  });

  it("keeps each account's groups to itself", async () => {
    const owner = await signIn();
    const stranger = await signIn();
    const { id } = (await post("/v1/groups", owner, { nome: "Privado" })).json.grupo;
    const attempts = [
      post(`/v1/groups/${id}/allocate`, stranger, { creditos: 1 }),
      post(`/v1/groups/${id}/pairing-hash`, stranger),
      post(`/v1/groups/${id}/archive`, stranger, { arquivado: true }),
      request(`/v1/groups/${id}`, { method: "DELETE", token: stranger }),
    ];
    for (const answer of await Promise.all(attempts)) assertError(answer, 404, "grupo_nao_encontrado");
    assert.deepEqual((await list(stranger)).grupos, []);
    assert.deepEqual(names(await list(owner)), ["Privado"]);
  });

  const refusals = [
    ["a name that is empty", "/v1/groups", { nome: "" }, 400, "requisicao_invalida"],
    ["a name of blanks", "/v1/groups", { nome: "   " }, 400, "requisicao_invalida"],
    ["no name", "/v1/groups", {}, 400, "requisicao_invalida"],
    ["a name of 81 characters", "/v1/groups", { nome: "x".repeat(81) }, 400, "requisicao_invalida"],
    ["an archive state that is not a boolean", "/v1/groups/g-nada/archive", { arquivado: "sim" }, 400, "requisicao_invalida"],
    ["an unknown group", "/v1/groups/g-nada/pairing-hash", {}, 404, "grupo_nao_encontrado"],
  ];
  for (const [name, path, body, status, codigo] of refusals) {
    it(`answers ${name} with ${status}`, async () => {
      assertError(await post(path, await signIn(), body), status, codigo);
    });
  }

  it("wants a token on every group route", async () => {
    assertError(await request("/v1/groups?arquivadas=true"), 401, "nao_autenticado");
    assertError(await post("/v1/groups", undefined, { nome: "x" }), 401, "nao_autenticado");
  });
});
