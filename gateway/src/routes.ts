import { randomUUID } from "node:crypto";
import type { IncomingMessage, ServerResponse } from "node:http";
import type { AgentActionResult, CheckoutResponse, SttTokenResult } from "../../contract/gateway.ts";
import type { App } from "./app.ts";
import { ASSISTANT_CATALOGUE, actionCost, actionPrompt, creditPackage } from "./catalogue.ts";
import { HttpError, badRequest, unavailable } from "./errors.ts";
import { escapeHtml, readRawBody, sendHtml, sendJson } from "./http.ts";
import type { Account } from "./repository.ts";
import * as schemas from "./schemas.ts";
import { sameSecret as sameCredential } from "./tokens.ts";

// The route table: method, path pattern (":name" captures one segment),
// whether the bearer token is required, and the largest body it reads.

export interface RouteContext {
  req: IncomingMessage;
  res: ServerResponse;
  params: Record<string, string>;
  url: URL;
  app: App;
  /** Present on routes that require the bearer token. */
  account: Account;
  body: () => Promise<unknown>;
}

export interface Route {
  method: string;
  pattern: string;
  segments: string[];
  auth: boolean;
  maxBodyBytes: number;
  handler: (ctx: RouteContext) => Promise<void> | void;
}

const SMALL_BODY = 16 * 1024;
const LARGE_BODY = 1024 * 1024;

const route = (
  method: string,
  pattern: string,
  handler: Route["handler"],
  { auth = true, maxBodyBytes = SMALL_BODY }: { auth?: boolean; maxBodyBytes?: number } = {},
): Route => ({ method, pattern, segments: pattern.split("/").filter(Boolean), auth, maxBodyBytes, handler });

function returnUrl(value: string | undefined): string | undefined {
  if (value === undefined) return undefined;
  let url: URL;
  try {
    url = new URL(value);
  } catch {
    throw badRequest("urlRetorno deve ser um endereço válido.");
  }
  if (!["http:", "https:", "veloro:"].includes(url.protocol)) throw badRequest("urlRetorno deve ser http, https ou veloro.");
  return url.href;
}

// A client may name its request so that a retry is recognized; without a
// name every request is a new one.
function idempotencyKey(req: IncomingMessage): string {
  const given = req.headers["idempotency-key"];
  if (typeof given === "string" && given !== "") {
    if (given.length > 200) throw badRequest("Idempotency-Key passa de 200 caracteres.");
    return given;
  }
  return randomUUID();
}

function need<T>(provider: T | undefined, what: string): T {
  if (!provider) throw unavailable(`${what} indisponível: o gateway não está configurado para isso.`);
  return provider;
}

const frame = (value: unknown) => `data: ${JSON.stringify(value)}\n\n`;

function checkoutReturnPage(): string {
  return `<!doctype html>
<html lang="pt-BR">
<head><meta charset="utf-8"><title>Pagamento — Vel Oro</title>
<style>body{font-family:system-ui,sans-serif;background:#101418;color:#e8ecef;display:grid;place-items:center;min-height:100vh;margin:0}main{background:#1b2229;border-radius:12px;padding:32px;width:340px;text-align:center}</style>
</head>
<body><main><h1>${escapeHtml("Pagamento recebido")}</h1><p>Seus créditos aparecem no Vel Oro em instantes. Pode fechar esta janela.</p></main></body>
</html>`;
}

export const ROUTES: Route[] = [
  route(
    "POST",
    "/v1/auth/token",
    async ({ app, res, body }) => {
      const { credencialSessao, deviceId } = schemas.authTokenBody(await body());
      app.limiter.take(`device:${deviceId}`);
      if (!sameCredential(credencialSessao, app.config.sessionCredential)) {
        throw new HttpError(401, "nao_autenticado", "Credencial de sessão desconhecida.");
      }
      sendJson(res, 200, await app.repository.issueAccessToken(deviceId));
    },
    { auth: false },
  ),
  route("GET", "/v1/credits", async ({ app, res, account }) => sendJson(res, 200, await app.repository.credits(account.id))),
  route("POST", "/v1/stt/token", async ({ app, res, account, body }) => {
    schemas.emptyBody(await body());
    const speech = need(app.speech, "Transcrição");
    await app.repository.checkSpeechAllowed(account.id);
    const grant = await speech.grant();
    const session = await app.repository.openSpeechSession(account.id);
    const answer: SttTokenResult = { token: grant.token, sttToken: grant.token, expiresAt: grant.expiresAt.toISOString(), ...session };
    sendJson(res, 200, answer);
  }),
  route("POST", "/v1/stt/sessions/:id/heartbeat", async ({ app, res, params, account, body }) => {
    schemas.emptyBody(await body());
    const outcome = await app.repository.meter(account.id, params.id!, false);
    if (!outcome.ok) throw outcome.error;
    sendJson(res, 200, {
      status: "ok",
      secondsConsumed: Math.round(outcome.consumedMs / 1000),
      trialSttSegundosRestantes: Math.floor(outcome.trialLeftMs / 1000),
      saldoAtual: outcome.saldo,
    });
  }),
  route("POST", "/v1/stt/sessions/:id/end", async ({ app, res, params, account, body }) => {
    schemas.emptyBody(await body());
    const outcome = await app.repository.meter(account.id, params.id!, true);
    if (!outcome.ok) throw outcome.error;
    sendJson(res, 200, { status: "encerrada", secondsConsumed: Math.round(outcome.consumedMs / 1000) });
  }),
  route("POST", "/v1/checkout", async ({ app, res, account, body }) => {
    const { sku, urlRetorno } = schemas.checkoutBody(await body());
    const pacote = creditPackage(sku);
    const back = returnUrl(urlRetorno ?? undefined) ?? `${app.config.publicUrl}/checkout/retorno`;
    const payment = need(app.payment, "Pagamento");
    const checkoutId = await app.repository.createCheckout(account.id, sku);
    const session = await payment.createSession({ checkoutId, accountId: account.id, pacote, successUrl: back, cancelUrl: back });
    await app.repository.attachProviderSession(checkoutId, session.id);
    const answer: CheckoutResponse = { url: session.url };
    sendJson(res, 200, answer);
  }),
  route(
    "POST",
    "/v1/payments/webhook",
    async ({ app, req, res }) => {
      const payment = need(app.payment, "Pagamento");
      const raw = await readRawBody(req, 256 * 1024);
      const signature = req.headers["stripe-signature"];
      const paid = payment.paidCheckout(raw, typeof signature === "string" ? signature : undefined);
      if (paid) {
        const sku = await app.repository.checkoutSku(paid.checkoutId);
        if (sku) {
          const credited = await app.repository.creditCheckout(paid.checkoutId, paid.providerSessionId, creditPackage(sku).creditos);
          if (credited) app.log("info", "checkout credited", { checkoutId: paid.checkoutId });
        } else {
          app.log("warn", "webhook for an unknown checkout", { checkoutId: paid.checkoutId });
        }
      }
      sendJson(res, 200, { received: true });
    },
    { auth: false },
  ),
  route("GET", "/checkout/retorno", ({ res }) => sendHtml(res, 200, checkoutReturnPage()), { auth: false }),
  route("GET", "/v1/assistants", ({ res }) => sendJson(res, 200, ASSISTANT_CATALOGUE)),
  route(
    "POST",
    "/v1/assistants/:assistantId/acoes/:acaoId",
    async ({ app, req, res, params, account, body }) => {
      const { input, nivel } = schemas.actionBody(await body());
      const creditos = actionCost(params.assistantId!, params.acaoId!, nivel);
      const key = `paid_action:${account.id}:${idempotencyKey(req)}`;
      const llm = need(app.llm, "Modelo de linguagem");
      await app.repository.canPay(account.id, creditos);
      const prompt = actionPrompt(params.assistantId!, params.acaoId!, nivel);
      const aborted = new AbortController();
      res.on("close", () => aborted.abort());
      const conteudo = await llm.complete(
        [
          { role: "system", content: prompt.sistema },
          { role: "user", content: input },
        ],
        aborted.signal,
        app.config.limits,
      );
      // Debited only now that the model answered; a repeat of the same request is not charged again.
      const { saldo, charged } = await app.repository.debit(account.id, "paid_action", creditos, key, `${params.assistantId}/${params.acaoId}/${nivel}@${prompt.versao}`);
      const answer: AgentActionResult = { conteudo, uso: { creditosDebitados: charged ? creditos : 0, saldoAtual: saldo } };
      sendJson(res, 200, answer);
    },
    { maxBodyBytes: LARGE_BODY },
  ),
  route(
    "POST",
    "/v1/chat/completions",
    async ({ app, res, body }) => {
      const { messages } = schemas.chatBody(await body());
      const llm = need(app.llm, "Modelo de linguagem");
      const aborted = new AbortController();
      res.on("close", () => aborted.abort());
      const deltas = llm.stream(messages, aborted.signal, app.config.limits);
      // The status waits for the first token, so an upstream failure before
      // it is still answered as the contract's error.
      let next = await deltas.next();
      if (aborted.signal.aborted) return;
      res.writeHead(200, { "Content-Type": "text/event-stream; charset=utf-8", "Cache-Control": "no-cache", Connection: "keep-alive" });
      let finished = false;
      try {
        while (!next.done) {
          const { content, finishReason } = next.value;
          finished ||= finishReason !== null;
          res.write(frame({ delta: content === "" ? {} : { content }, finishReason }));
          next = await deltas.next();
        }
      } catch (error) {
        // Past the status line a failure can only cut the stream: the page sees no [DONE].
        app.log("warn", "chat stream cut", { codigo: error instanceof HttpError ? error.codigo : "erro_interno" });
        res.destroy();
        return;
      }
      if (aborted.signal.aborted) return;
      if (!finished) res.write(frame({ delta: {}, finishReason: "stop" }));
      res.end("data: [DONE]\n\n");
    },
    { maxBodyBytes: LARGE_BODY },
  ),
  route("GET", "/v1/groups", async ({ app, res, url, account }) =>
    sendJson(res, 200, await app.repository.listGroups(account.id, url.searchParams.get("arquivadas") === "true")),
  ),
  route("POST", "/v1/groups", async ({ app, res, account, body }) => {
    const { nome } = schemas.groupCreateBody(await body());
    sendJson(res, 201, await app.repository.createGroup(account.id, nome, schemas.LIMITS.groupName));
  }),
  route("POST", "/v1/groups/:id/allocate", async ({ app, req, res, params, account, body }) => {
    const { creditos } = schemas.allocateBody(await body());
    const { answer, group } = await app.repository.allocate(account.id, params.id!, creditos, idempotencyKey(req));
    await app.bus.publish({ kind: "page", accountId: account.id, grupoId: group.id, message: { t: "budget", ...app.repository.budget(group) } });
    sendJson(res, 200, answer);
  }),
  route("POST", "/v1/groups/:id/pairing-hash", async ({ app, res, params, account, body }) => {
    schemas.emptyBody(await body());
    sendJson(res, 200, { hash: await app.repository.newPairingCode(account.id, params.id!) });
  }),
  route("POST", "/v1/groups/:id/archive", async ({ app, res, params, account, body }) => {
    const { arquivado } = schemas.archiveBody(await body());
    const { answer, archivedNow } = await app.repository.archive(account.id, params.id!, arquivado);
    if (archivedNow) await app.bus.publish({ kind: "closed", grupoId: params.id!, reason: "grupo_arquivado" });
    sendJson(res, 200, answer);
  }),
  route("DELETE", "/v1/groups/:id", async ({ app, res, params, account }) => {
    await app.repository.removeGroup(account.id, params.id!);
    await app.bus.publish({ kind: "closed", grupoId: params.id!, reason: "grupo_excluido" });
    res.writeHead(204);
    res.end();
  }),
  route("GET", "/healthz", ({ res }) => sendJson(res, 200, { status: "ok" }), { auth: false }),
  route(
    "GET",
    "/readyz",
    async ({ app, res }) => {
      try {
        await app.repository.db.ping();
      } catch {
        throw unavailable("Banco de dados inacessível.");
      }
      sendJson(res, 200, { status: "pronto" });
    },
    { auth: false },
  ),
  route(
    "GET",
    "/metrics",
    async ({ app, res }) => {
      const text = await app.metrics.registry.metrics();
      res.writeHead(200, { "Content-Type": app.metrics.registry.contentType });
      res.end(text);
    },
    { auth: false },
  ),
];


function decodeSegment(segment: string): string {
  try {
    return decodeURIComponent(segment);
  } catch {
    throw badRequest("Caminho com codificação inválida.");
  }
}

// Finds the route for a path; a known path with another method is a 405.
export function matchRoute(method: string, pathname: string): { route: Route; params: Record<string, string> } {
  const parts = pathname.split("/").filter(Boolean);
  let pathKnown = false;
  for (const candidate of ROUTES) {
    if (candidate.segments.length !== parts.length) continue;
    const params: Record<string, string> = {};
    const fits = candidate.segments.every((segment, i) => {
      if (segment.startsWith(":")) {
        params[segment.slice(1)] = parts[i]!;
        return true;
      }
      return segment === parts[i];
    });
    if (!fits) continue;
    pathKnown = true;
    if (candidate.method !== method) continue;
    for (const key of Object.keys(params)) params[key] = decodeSegment(params[key]!);
    return { route: candidate, params };
  }
  if (pathKnown) throw new HttpError(405, "metodo_nao_permitido", `Método ${method} não é aceito em ${pathname}.`);
  throw new HttpError(404, "rota_desconhecida", `Rota desconhecida: ${pathname}.`);
}
