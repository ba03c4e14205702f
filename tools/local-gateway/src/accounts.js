import { randomBytes, randomUUID } from "node:crypto";
import { HttpError } from "./http.js";
import { loadAccessTokens, saveAccessTokens } from "./tokenFile.js";

// Everything the gateway remembers: one account per device id, the access
// tokens, the speech-to-text tokens and metered sessions, and the checkouts.
// Only the access tokens outlive a restart, and only when a token file is
// given: a page keeps its token for an hour and must not find it refused
// because a developer restarted the gateway. Accounts open afresh.

export const CREDIT_PACKAGES = new Map([["creditos-2990", { creditos: 100, preco: "R$ 29,90" }]]);

// Speech-to-text past the trial costs one credit per started minute.
const STT_SECONDS_PER_CREDIT = 60;

const newToken = (prefix) => `${prefix}_${randomBytes(24).toString("base64url")}`;

export class GatewayState {
  constructor({
    credential,
    now = Date.now,
    accessTokenTtlSec = 3600,
    sttTokenTtlSec = 600,
    heartbeatSec = 15,
    trialSeconds = 900,
    initialCredits = 20,
    tokenFile,
  }) {
    this.credential = credential;
    this.now = now;
    this.accessTokenTtlSec = accessTokenTtlSec;
    this.sttTokenTtlSec = sttTokenTtlSec;
    this.heartbeatSec = heartbeatSec;
    this.trialSeconds = trialSeconds;
    this.initialCredits = initialCredits;
    this.tokenFile = tokenFile;
    this.accounts = new Map();
    this.accessTokens = tokenFile ? loadAccessTokens(tokenFile, now()) : new Map();
    this.sttTokens = new Map();
    this.sessions = new Map();
    this.checkouts = new Map();
  }

  issueAccessToken(credencialSessao, deviceId) {
    if (credencialSessao !== this.credential) {
      throw new HttpError(401, "nao_autenticado", "Credencial de sessão desconhecida.");
    }
    this.accountOf(deviceId);
    const accessToken = newToken("lgw");
    const expiresAt = this.now() + this.accessTokenTtlSec * 1000;
    this.accessTokens.set(accessToken, { deviceId, expiresAt });
    if (this.tokenFile) this.keepTokens();
    return { accessToken, expiraEm: new Date(expiresAt).toISOString(), tokenType: "Bearer" };
  }

  keepTokens() {
    try {
      saveAccessTokens(this.tokenFile, this.accessTokens, this.now());
    } catch (error) {
      // The token still works until a restart; signing in is not refused.
      console.error(`[gateway local] não foi possível guardar os tokens em ${this.tokenFile}:`, error.message);
    }
  }

  accountOf(deviceId) {
    let account = this.accounts.get(deviceId);
    if (!account) {
      account = { deviceId, saldo: this.initialCredits, trialTotal: this.trialSeconds, trialUsed: 0, bought: false };
      this.accounts.set(deviceId, account);
    }
    return account;
  }

  accountForBearer(authorization) {
    const match = /^Bearer (\S+)$/.exec(authorization ?? "");
    const entry = match && this.accessTokens.get(match[1]);
    if (!entry || entry.expiresAt <= this.now()) {
      throw new HttpError(401, "nao_autenticado", "Token de acesso ausente, desconhecido ou expirado.");
    }
    // A token kept over a restart finds its account opened afresh.
    return this.accountOf(entry.deviceId);
  }

  credits(account) {
    const restantes = Math.max(0, account.trialTotal - account.trialUsed);
    let estado = "parcial";
    if (restantes === 0) estado = "esgotado";
    else if (account.trialUsed === 0) estado = "disponivel";
    return {
      saldoAtual: account.saldo,
      trialStt: { estado, segundosRestantes: Math.floor(restantes), segundosTotais: account.trialTotal },
    };
  }

  // Which notice the page should show once speech-to-text can no longer be
  // paid for: the trial's end until the user has bought credits once.
  exhaustionReason(account) {
    return account.trialTotal > 0 && !account.bought ? "trial_esgotado" : "creditos_insuficientes";
  }

  noCredits(account, motivo, creditosNecessarios) {
    return new HttpError(
      402,
      "saldo_insuficiente",
      motivo === "trial_esgotado" ? "Seu teste grátis de transcrição acabou." : "Créditos insuficientes.",
      {
        motivo,
        saldoAtual: account.saldo,
        creditosNecessarios,
        acoesSugeridas: [{ tipo: "checkout", sku: "creditos-2990" }],
      },
    );
  }

  openSttSession(account) {
    const trialLeft = account.trialTotal - account.trialUsed;
    if (trialLeft <= 0 && account.saldo < 1) throw this.noCredits(account, this.exhaustionReason(account), 1);
    const sessionId = randomUUID();
    const token = newToken("lstt");
    const now = this.now();
    const expiresAt = now + this.sttTokenTtlSec * 1000;
    this.sttTokens.set(token, { deviceId: account.deviceId, sessionId, expiresAt });
    this.sessions.set(sessionId, {
      id: sessionId,
      deviceId: account.deviceId,
      meteredUntil: now,
      secondsConsumed: 0,
      creditSeconds: 0,
      creditsCharged: 0,
      ended: false,
    });
    return { token, expiresAt: new Date(expiresAt).toISOString(), sessionId, heartbeatSec: this.heartbeatSec };
  }

  sttTokenEntry(token) {
    const entry = this.sttTokens.get(token);
    return entry && entry.expiresAt > this.now() ? entry : undefined;
  }

  sessionOf(account, sessionId) {
    const session = this.sessions.get(sessionId);
    if (!session || session.deviceId !== account.deviceId) {
      throw new HttpError(404, "sessao_nao_encontrada", "Sessão de transcrição desconhecida.");
    }
    if (session.ended) throw new HttpError(410, "sessao_encerrada", "Sessão de transcrição já encerrada.");
    return session;
  }

  // Time since the last meter reading is taken from the trial first, then
  // from the balance; a session that cannot be paid for is cut and ends.
  meter(account, session) {
    const now = this.now();
    let seconds = Math.max(0, (now - session.meteredUntil) / 1000);
    session.meteredUntil = now;
    session.secondsConsumed += seconds;
    const fromTrial = Math.min(seconds, Math.max(0, account.trialTotal - account.trialUsed));
    account.trialUsed += fromTrial;
    seconds -= fromTrial;
    session.creditSeconds += seconds;
    const owed = Math.ceil(session.creditSeconds / STT_SECONDS_PER_CREDIT) - session.creditsCharged;
    if (owed > account.saldo) {
      session.creditsCharged += account.saldo;
      account.saldo = 0;
      session.ended = true;
      throw this.noCredits(account, this.exhaustionReason(account), owed);
    }
    account.saldo -= owed;
    session.creditsCharged += owed;
  }

  heartbeat(account, sessionId) {
    const session = this.sessionOf(account, sessionId);
    this.meter(account, session);
    return {
      status: "ok",
      secondsConsumed: Math.round(session.secondsConsumed),
      trialSttSegundosRestantes: Math.floor(account.trialTotal - account.trialUsed),
      saldoAtual: account.saldo,
    };
  }

  endSession(account, sessionId) {
    const session = this.sessionOf(account, sessionId);
    try {
      this.meter(account, session);
    } finally {
      session.ended = true;
    }
    return { status: "encerrada", secondsConsumed: Math.round(session.secondsConsumed) };
  }

  debit(account, credits) {
    if (credits > account.saldo) throw this.noCredits(account, "creditos_insuficientes", credits);
    account.saldo -= credits;
  }

  createCheckout(account, sku, urlRetorno) {
    const pacote = CREDIT_PACKAGES.get(sku);
    if (!pacote) throw new HttpError(400, "sku_invalido", `Pacote desconhecido: ${sku}.`);
    const id = randomUUID();
    this.checkouts.set(id, { id, deviceId: account.deviceId, sku, pacote, urlRetorno, paid: false });
    return id;
  }

  // Paying twice credits once: the page may be reloaded or double-clicked.
  payCheckout(id) {
    const checkout = this.checkouts.get(id);
    if (!checkout) return undefined;
    if (!checkout.paid) {
      const account = this.accounts.get(checkout.deviceId);
      account.saldo += checkout.pacote.creditos;
      account.bought = true;
      checkout.paid = true;
    }
    return checkout;
  }
}
