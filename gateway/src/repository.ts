import type { Database } from "./db/database.ts";
import { Accounts } from "./accounts.ts";
import { Checkouts } from "./checkouts.ts";
import { Groups, type GroupRow } from "./groups.ts";
import { Ledger, type LedgerKind } from "./ledger.ts";
import { SpeechSessions } from "./speechSessions.ts";

// Everything the gateway keeps, on whichever database it was given, each
// concern in the file named after it. This is the one list of what the rest
// of the gateway may ask; all money moves through the ledger.

export type { Account } from "./accounts.ts";

export interface RepositoryOptions {
  trialSeconds: number;
  initialCredits?: number;
  accessTokenTtlSec?: number;
  heartbeatSec?: number;
  maxActiveGroups?: number;
  now?: () => number;
}

export class Repository {
  readonly now: () => number;
  private readonly ledger: Ledger;
  private readonly accounts: Accounts;
  private readonly speech: SpeechSessions;
  private readonly checkouts: Checkouts;
  private readonly groups: Groups;

  constructor(
    readonly db: Database,
    options: RepositoryOptions,
  ) {
    const now = options.now ?? Date.now;
    this.now = now;
    this.ledger = new Ledger(db, now);
    const store = { db, ledger: this.ledger, now };
    this.accounts = new Accounts(store, {
      trialMs: options.trialSeconds * 1000,
      initialCredits: options.initialCredits ?? 20,
      accessTokenTtlSec: options.accessTokenTtlSec ?? 3600,
    });
    this.speech = new SpeechSessions(store, options.heartbeatSec ?? 15);
    this.checkouts = new Checkouts(store);
    this.groups = new Groups(store, options.maxActiveGroups ?? 3);
  }

  async pruneExpired(): Promise<void> {
    const now = this.now();
    await this.accounts.pruneExpiredTokens(now);
    await this.groups.pruneEvents(now);
  }

  // ---- accounts and tokens
  issueAccessToken(deviceId: string) { return this.accounts.issueAccessToken(deviceId); }
  accountForToken(token: string) { return this.accounts.accountForToken(token); }
  credits(accountId: string) { return this.accounts.credits(accountId); }

  // ---- speech sessions
  checkSpeechAllowed(accountId: string) { return this.speech.checkSpeechAllowed(accountId); }
  openSpeechSession(accountId: string) { return this.speech.openSpeechSession(accountId); }
  meter(accountId: string, sessionId: string, end: boolean) { return this.speech.meter(accountId, sessionId, end); }
  openSpeechSessions() { return this.speech.openSpeechSessions(); }

  // ---- paid actions and figures
  debit(accountId: string, kind: LedgerKind, credits: number, key: string, reference: string) { return this.ledger.debit(accountId, kind, credits, key, reference); }
  canPay(accountId: string, credits: number) { return this.ledger.canPay(accountId, credits); }
  ledgerTotals() { return this.ledger.totals(); }

  // ---- checkout
  createCheckout(accountId: string, sku: string) { return this.checkouts.createCheckout(accountId, sku); }
  attachProviderSession(checkoutId: string, providerSessionId: string) { return this.checkouts.attachProviderSession(checkoutId, providerSessionId); }
  creditCheckout(checkoutId: string, providerSessionId: string, credits: number) { return this.checkouts.creditCheckout(checkoutId, providerSessionId, credits); }
  checkoutSku(checkoutId: string) { return this.checkouts.checkoutSku(checkoutId); }

  // ---- groups
  budget(group: GroupRow) { return this.groups.budget(group); }
  groupById(id: string) { return this.groups.groupById(id); }
  listGroups(accountId: string, archived: boolean) { return this.groups.listGroups(accountId, archived); }
  createGroup(accountId: string, nome: string, maxLength: number) { return this.groups.createGroup(accountId, nome, maxLength); }
  allocate(accountId: string, id: string, creditos: number, key: string) { return this.groups.allocate(accountId, id, creditos, key); }
  newPairingCode(accountId: string, id: string) { return this.groups.newPairingCode(accountId, id); }
  archive(accountId: string, id: string, arquivado: boolean) { return this.groups.archive(accountId, id, arquivado); }
  removeGroup(accountId: string, id: string) { return this.groups.removeGroup(accountId, id); }
  groupForCode(code: string) { return this.groups.groupForCode(code); }
  sourceAttached(groupId: string, delta: 1 | -1) { return this.groups.sourceAttached(groupId, delta); }
  useGroupSeconds(groupId: string, seconds: number) { return this.groups.useGroupSeconds(groupId, seconds); }
  keepResult(groupId: string, result: { kind: string; titulo: string; texto: string }) { return this.groups.keepResult(groupId, result); }
}
