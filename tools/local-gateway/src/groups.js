import { randomBytes, randomUUID } from "node:crypto";
import { EventEmitter } from "node:events";
import { HttpError, badRequest, readJsonBody, sendJson } from "./http.js";

// Tab groups: credit wallets of an account to which browser tabs attach with
// a pairing code. Credits move from the account's balance into a group's
// wallet; the group's tabs then spend it on transcription, one credit per
// started minute of one tab's audio, as speech-to-text costs the overlay.

const SECONDS_PER_CREDIT = 60;
const MAX_NAME_LENGTH = 80;
// Without 0/O and 1/I, which a person copying the code by hand would confuse.
const CODE_ALPHABET = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

function pairingCode() {
  const bytes = randomBytes(8);
  const chars = Array.from(bytes, (b) => CODE_ALPHABET[b % CODE_ALPHABET.length]).join("");
  return `VG-${chars.slice(0, 4)}-${chars.slice(4)}`;
}

const summary = (group) => ({ id: group.id, nome: group.nome, creditos: group.creditos, arquivado: group.arquivado });

// Events: "budget" (group) when a wallet or its streaming tabs change,
// "exhausted" (group) when a wallet runs out, "closed" (group, reason) when a
// group is archived or deleted and its tabs must let go.
export class GroupBook extends EventEmitter {
  constructor(state, { maxActiveGroups = 3 } = {}) {
    super();
    this.state = state;
    this.maxActiveGroups = maxActiveGroups;
    this.groups = new Map();
    this.codes = new Map();
  }

  ofAccount(account) {
    return [...this.groups.values()].filter((g) => g.deviceId === account.deviceId);
  }

  get(account, id) {
    const group = this.groups.get(id);
    if (!group || group.deviceId !== account.deviceId) {
      throw new HttpError(404, "grupo_nao_encontrado", `Grupo desconhecido: ${id}.`);
    }
    return group;
  }

  list(account, { archived }) {
    const grupos = this.ofAccount(account).filter((g) => archived || !g.arquivado);
    return { saldoConta: account.saldo, maxAtivas: this.maxActiveGroups, grupos: grupos.map(summary) };
  }

  checkRoomForActive(account) {
    const active = this.ofAccount(account).filter((g) => !g.arquivado).length;
    if (active >= this.maxActiveGroups) {
      throw new HttpError(
        409,
        "limite_grupos",
        `Você já tem ${this.maxActiveGroups} grupos ativos; arquive um para liberar espaço.`,
        { maxAtivas: this.maxActiveGroups },
      );
    }
  }

  create(account, nome) {
    if (typeof nome !== "string" || nome.trim() === "") throw badRequest("nome é obrigatório.");
    if (nome.trim().length > MAX_NAME_LENGTH) throw badRequest(`nome passa de ${MAX_NAME_LENGTH} caracteres.`);
    this.checkRoomForActive(account);
    const group = {
      // Group ids end up in window labels, which allow letters, digits and "-".
      id: `g-${randomUUID().slice(0, 8)}`,
      deviceId: account.deviceId,
      nome: nome.trim(),
      creditos: 0,
      // Seconds left of the credits already taken from the wallet.
      segundosPagos: 0,
      arquivado: false,
      codigo: null,
      fontes: 0,
      resultados: [],
    };
    this.groups.set(group.id, group);
    return group;
  }

  allocate(account, id, creditos) {
    if (!Number.isInteger(creditos) || creditos <= 0) throw badRequest("creditos deve ser um inteiro positivo.");
    const group = this.get(account, id);
    this.state.debit(account, creditos);
    group.creditos += creditos;
    this.emit("budget", group);
    return group;
  }

  // A new code replaces the old one; tabs already paired stay attached.
  newPairingCode(account, id) {
    const group = this.get(account, id);
    if (group.arquivado) throw new HttpError(409, "grupo_arquivado", "Desarquive o grupo para gerar um código.");
    if (group.codigo) this.codes.delete(group.codigo);
    do group.codigo = pairingCode();
    while (this.codes.has(group.codigo));
    this.codes.set(group.codigo, group.id);
    return group.codigo;
  }

  forgetCode(group) {
    if (group.codigo) this.codes.delete(group.codigo);
    group.codigo = null;
  }

  archive(account, id, arquivado) {
    if (typeof arquivado !== "boolean") throw badRequest("arquivado deve ser verdadeiro ou falso.");
    const group = this.get(account, id);
    if (group.arquivado === arquivado) return group;
    if (!arquivado) this.checkRoomForActive(account);
    group.arquivado = arquivado;
    if (arquivado) {
      this.forgetCode(group);
      this.emit("closed", group, "grupo_arquivado");
    }
    return group;
  }

  remove(account, id) {
    const group = this.get(account, id);
    this.forgetCode(group);
    this.groups.delete(id);
    this.emit("closed", group, "grupo_excluido");
  }

  groupForCode(codigo) {
    const id = typeof codigo === "string" ? this.codes.get(codigo.trim().toUpperCase()) : undefined;
    return id ? this.groups.get(id) : undefined;
  }

  secondsLeft(group) {
    return group.creditos * SECONDS_PER_CREDIT + group.segundosPagos;
  }

  budget(group) {
    return {
      grupoId: group.id,
      segundosRestantes: Math.floor(this.secondsLeft(group) / Math.max(1, group.fontes)),
      fontesAtivas: group.fontes,
      creditosCarteira: group.creditos,
    };
  }

  sourceAttached(group, delta) {
    group.fontes += delta;
    this.emit("budget", group);
  }

  // Charges `seconds` of one tab's audio: a credit leaves the wallet when its
  // first second is used. Answers whether the wallet still holds time.
  use(group, seconds) {
    if (!(seconds > 0)) throw new TypeError("segundos deve ser positivo");
    const left = Math.max(0, this.secondsLeft(group) - seconds);
    group.creditos = Math.floor(left / SECONDS_PER_CREDIT);
    group.segundosPagos = left - group.creditos * SECONDS_PER_CREDIT;
    this.emit("budget", group);
    if (left === 0) this.emit("exhausted", group);
    return left > 0;
  }
}

// The HTTP side, built with the route table's own factory.
export function groupRoutes(route) {
  const groupAnswer = (res, status, group, account) => sendJson(res, status, { grupo: summary(group), saldoConta: account.saldo });
  return [
    route("GET", "/v1/groups", ({ res, url, account, gateway }) =>
      sendJson(res, 200, gateway.groups.list(account, { archived: url.searchParams.get("arquivadas") === "true" })),
    ),
    route("POST", "/v1/groups", async ({ req, res, account, gateway }) => {
      const { nome } = await readJsonBody(req);
      groupAnswer(res, 201, gateway.groups.create(account, nome), account);
    }),
    route("POST", "/v1/groups/:id/allocate", async ({ req, res, params, account, gateway }) => {
      const { creditos } = await readJsonBody(req);
      groupAnswer(res, 200, gateway.groups.allocate(account, params.id, creditos), account);
    }),
    route("POST", "/v1/groups/:id/pairing-hash", async ({ req, res, params, account, gateway }) => {
      await readJsonBody(req);
      sendJson(res, 200, { hash: gateway.groups.newPairingCode(account, params.id) });
    }),
    route("POST", "/v1/groups/:id/archive", async ({ req, res, params, account, gateway }) => {
      const { arquivado } = await readJsonBody(req);
      groupAnswer(res, 200, gateway.groups.archive(account, params.id, arquivado), account);
    }),
    route("DELETE", "/v1/groups/:id", ({ res, params, account, gateway }) => {
      gateway.groups.remove(account, params.id);
      res.writeHead(204);
      res.end();
    }),
  ];
}
