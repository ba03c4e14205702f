import { randomUUID } from "node:crypto";
import type { GroupBudget, GroupList, GroupSummary } from "../../contract/gateway.ts";
import type { Sql } from "./db/database.ts";
import { HttpError, badRequest } from "./errors.ts";
import { MS_PER_CREDIT, type Store } from "./ledger.ts";
import { hashSecret, normalizeCode, pairingCode } from "./tokens.ts";

// A group is a wallet of seconds that an account fills from its balance and
// that the tabs paired to it by code spend while they send audio.

export interface GroupRow {
  id: string;
  account_id: string;
  nome: string;
  wallet_ms: number;
  archived: number;
  sources: number;
  [key: string]: unknown;
}

export class Groups {
  constructor(
    private readonly store: Store,
    readonly maxActiveGroups: number,
  ) {}

  // Group news a tab has missed is of no use a minute later.
  async pruneEvents(now: number): Promise<void> {
    await this.store.db.run("DELETE FROM group_events WHERE created_at < $1", [now - 60_000]);
  }

  private summary(group: GroupRow): GroupSummary {
    return { id: group.id, nome: group.nome, creditos: Math.floor(group.wallet_ms / MS_PER_CREDIT), arquivado: group.archived === 1 };
  }

  budget(group: GroupRow): GroupBudget {
    return {
      grupoId: group.id,
      segundosRestantes: Math.floor(group.wallet_ms / 1000 / Math.max(1, group.sources)),
      fontesAtivas: group.sources,
      creditosCarteira: Math.floor(group.wallet_ms / MS_PER_CREDIT),
    };
  }

  private async groupOf(tx: Sql, accountId: string, id: string): Promise<GroupRow> {
    const [group] = await tx.query<GroupRow>(`SELECT * FROM tab_groups WHERE id = $1${this.store.db.forUpdate}`, [id]);
    if (!group || group.account_id !== accountId) throw new HttpError(404, "grupo_nao_encontrado", `Grupo desconhecido: ${id}.`);
    return group;
  }

  async groupById(id: string): Promise<GroupRow | null> {
    const [group] = await this.store.db.query<GroupRow>("SELECT * FROM tab_groups WHERE id = $1", [id]);
    return group ?? null;
  }

  async listGroups(accountId: string, archived: boolean): Promise<GroupList> {
    return this.store.db.transaction(async (tx) => {
      const rows = await tx.query<GroupRow>("SELECT * FROM tab_groups WHERE account_id = $1 ORDER BY created_at, id", [accountId]);
      const grupos = rows.filter((g) => archived || g.archived === 0).map((g) => this.summary(g));
      return { saldoConta: await this.store.ledger.balance(tx, accountId), maxAtivas: this.maxActiveGroups, grupos };
    });
  }

  private async checkRoomForActive(tx: Sql, accountId: string): Promise<void> {
    const [row] = await tx.query<{ n: number }>("SELECT COUNT(*) AS n FROM tab_groups WHERE account_id = $1 AND archived = 0", [accountId]);
    if (Number(row?.n ?? 0) >= this.maxActiveGroups) {
      throw new HttpError(409, "limite_grupos", `Você já tem ${this.maxActiveGroups} grupos ativos; arquive um para liberar espaço.`, {
        maxAtivas: this.maxActiveGroups,
      });
    }
  }

  async createGroup(accountId: string, nome: string, maxLength: number) {
    const clean = nome.trim();
    if (clean.length > maxLength) throw badRequest(`nome passa de ${maxLength} caracteres.`);
    return this.store.db.transaction(async (tx) => {
      await this.store.ledger.accountRow(tx, accountId);
      await this.checkRoomForActive(tx, accountId);
      // Group ids end up in window labels, which allow letters, digits and "-".
      const group: GroupRow = { id: `g-${randomUUID().slice(0, 8)}`, account_id: accountId, nome: clean, wallet_ms: 0, archived: 0, sources: 0 };
      await tx.run("INSERT INTO tab_groups (id, account_id, nome, created_at) VALUES ($1, $2, $3, $4)", [group.id, accountId, clean, this.store.now()]);
      return { grupo: this.summary(group), saldoConta: await this.store.ledger.balance(tx, accountId) };
    });
  }

  async allocate(accountId: string, id: string, creditos: number, key: string) {
    const outcome = await this.store.db.transaction(async (tx) => {
      await this.store.ledger.accountRow(tx, accountId);
      let group = await this.groupOf(tx, accountId, id);
      const saldo = await this.store.ledger.balance(tx, accountId);
      const ledgerKey = `group_allocation:${accountId}:${key}`;
      const [existing] = await tx.query("SELECT id FROM ledger WHERE idempotency_key = $1", [ledgerKey]);
      if (!existing) {
        if (creditos > saldo) return this.store.ledger.noCredits("creditos_insuficientes", saldo, creditos);
        await this.store.ledger.append(tx, accountId, "group_allocation", -creditos, ledgerKey, id);
        await tx.run("UPDATE tab_groups SET wallet_ms = wallet_ms + $1 WHERE id = $2", [creditos * MS_PER_CREDIT, id]);
        group = { ...group, wallet_ms: group.wallet_ms + creditos * MS_PER_CREDIT };
      }
      return { answer: { grupo: this.summary(group), saldoConta: await this.store.ledger.balance(tx, accountId) }, group };
    });
    if (outcome instanceof HttpError) throw outcome;
    return outcome;
  }

  /** A new code replaces the old one; only its hash is kept, so it is shown once. */
  async newPairingCode(accountId: string, id: string): Promise<string> {
    return this.store.db.transaction(async (tx) => {
      const group = await this.groupOf(tx, accountId, id);
      if (group.archived) throw new HttpError(409, "grupo_arquivado", "Desarquive o grupo para gerar um código.");
      const code = pairingCode();
      await tx.run("UPDATE tab_groups SET code_hash = $1 WHERE id = $2", [hashSecret(code), id]);
      return code;
    });
  }

  async archive(accountId: string, id: string, arquivado: boolean) {
    return this.store.db.transaction(async (tx) => {
      const group = await this.groupOf(tx, accountId, id);
      const changed = (group.archived === 1) !== arquivado;
      if (changed && !arquivado) await this.checkRoomForActive(tx, accountId);
      if (changed) {
        await tx.run("UPDATE tab_groups SET archived = $1, code_hash = CASE WHEN $1 = 1 THEN NULL ELSE code_hash END WHERE id = $2", [arquivado ? 1 : 0, id]);
      }
      const updated = { ...group, archived: arquivado ? 1 : 0 };
      return { answer: { grupo: this.summary(updated), saldoConta: await this.store.ledger.balance(tx, accountId) }, archivedNow: changed && arquivado };
    });
  }

  async removeGroup(accountId: string, id: string): Promise<void> {
    await this.store.db.transaction(async (tx) => {
      await this.groupOf(tx, accountId, id);
      await tx.run("DELETE FROM group_results WHERE group_id = $1", [id]);
      await tx.run("DELETE FROM tab_groups WHERE id = $1", [id]);
    });
  }

  async groupForCode(code: string): Promise<GroupRow | null> {
    const [group] = await this.store.db.query<GroupRow>("SELECT * FROM tab_groups WHERE code_hash = $1 AND archived = 0", [hashSecret(normalizeCode(code))]);
    return group ?? null;
  }

  async sourceAttached(groupId: string, delta: 1 | -1): Promise<GroupRow | null> {
    return this.store.db.transaction(async (tx) => {
      await tx.run("UPDATE tab_groups SET sources = CASE WHEN sources + $1 < 0 THEN 0 ELSE sources + $1 END WHERE id = $2", [delta, groupId]);
      const [group] = await tx.query<GroupRow>("SELECT * FROM tab_groups WHERE id = $1", [groupId]);
      return group ?? null;
    });
  }

  /**
   * Spends `seconds` of one tab's audio from the group's wallet: a credit
   * leaves the wallet when its first second is used.
   */
  /**
   * Takes the seconds from the group's wallet. `charged` says the wallet
   * had any left; `drained`, that this charge is the one that emptied it,
   * which happens once however many tabs and instances bill the group.
   */
  async useGroupSeconds(groupId: string, seconds: number): Promise<{ group: GroupRow; charged: boolean; drained: boolean } | null> {
    return this.store.db.transaction(async (tx) => {
      const [group] = await tx.query<GroupRow>(`SELECT * FROM tab_groups WHERE id = $1${this.store.db.forUpdate}`, [groupId]);
      if (!group) return null;
      const left = Math.max(0, group.wallet_ms - Math.round(seconds * 1000));
      if (group.wallet_ms === 0) return { group, charged: false, drained: false };
      await tx.run("UPDATE tab_groups SET wallet_ms = $1 WHERE id = $2", [left, groupId]);
      return { group: { ...group, wallet_ms: left }, charged: true, drained: left === 0 };
    });
  }

  async keepResult(groupId: string, result: { kind: string; titulo: string; texto: string }): Promise<void> {
    await this.store.db.run("INSERT INTO group_results (id, group_id, kind, titulo, texto, created_at) VALUES ($1, $2, $3, $4, $5, $6)", [
      randomUUID(),
      groupId,
      result.kind,
      result.titulo,
      result.texto,
      this.store.now(),
    ]);
  }
}
