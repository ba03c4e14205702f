import { catalogue, chatAnswer, prepareAction, validateChat } from "./catalogue.js";
import { streamChat } from "./chat.js";
import { checkoutPage, paidPage, unknownCheckoutPage } from "./checkout.js";
import { groupRoutes } from "./groups.js";
import { HttpError, badRequest, readFormBody, readJsonBody, sendHtml, sendJson } from "./http.js";
import { isScriptStep } from "./speech.js";

// The route table: method, path pattern (":name" captures one segment) and
// whether the bearer token is required. Handlers get a context with the
// request, response, captured params, the account and the gateway.

const route = (method, pattern, handler, { auth = true } = {}) => ({
  method,
  segments: pattern.split("/").filter(Boolean),
  handler,
  auth,
});

function returnUrl(value) {
  if (value === undefined) return undefined;
  let url;
  try {
    url = new URL(value);
  } catch {
    throw badRequest("urlRetorno deve ser um endereço válido.");
  }
  if (!["http:", "https:", "veloro:"].includes(url.protocol)) throw badRequest("urlRetorno deve ser http, https ou veloro.");
  return url.href;
}

export const ROUTES = [
  route(
    "POST",
    "/v1/auth/token",
    async ({ req, res, gateway }) => {
      const { credencialSessao, deviceId } = await readJsonBody(req);
      if (typeof credencialSessao !== "string" || typeof deviceId !== "string" || deviceId.trim() === "") {
        throw badRequest("credencialSessao e deviceId são obrigatórios.");
      }
      sendJson(res, 200, gateway.state.issueAccessToken(credencialSessao, deviceId));
    },
    { auth: false },
  ),
  route("GET", "/v1/credits", ({ res, account, gateway }) => sendJson(res, 200, gateway.state.credits(account))),
  route("POST", "/v1/stt/token", async ({ req, res, account, gateway }) => {
    await readJsonBody(req);
    sendJson(res, 200, gateway.state.openSttSession(account));
  }),
  route("POST", "/v1/stt/sessions/:id/heartbeat", async ({ req, res, params, account, gateway }) => {
    await readJsonBody(req);
    sendJson(res, 200, gateway.state.heartbeat(account, params.id));
  }),
  route("POST", "/v1/stt/sessions/:id/end", async ({ req, res, params, account, gateway }) => {
    await readJsonBody(req);
    sendJson(res, 200, gateway.state.endSession(account, params.id));
  }),
  route("POST", "/v1/checkout", async ({ req, res, account, gateway }) => {
    const { sku, urlRetorno } = await readJsonBody(req);
    if (typeof sku !== "string") throw badRequest("sku é obrigatório.");
    const id = gateway.state.createCheckout(account, sku, returnUrl(urlRetorno));
    sendJson(res, 200, { url: `${gateway.origin}/checkout/${id}`, checkoutId: id });
  }),
  route("GET", "/v1/assistants", ({ res }) => sendJson(res, 200, catalogue())),
  route("POST", "/v1/assistants/:assistantId/acoes/:acaoId", async ({ req, res, params, account, gateway }) => {
    const body = await readJsonBody(req);
    const { creditos, conteudo } = prepareAction(params.assistantId, params.acaoId, body);
    gateway.state.debit(account, creditos);
    sendJson(res, 200, { conteudo, uso: { creditosDebitados: creditos, saldoAtual: account.saldo } });
  }),
  ...groupRoutes(route),
  route("POST", "/v1/chat/completions", async ({ req, res, gateway }) => {
    const body = await readJsonBody(req);
    const messages = validateChat(body);
    const { chatAnswer: answer, chatWordDelayMs, chatWordsPerChunk } = gateway.options;
    await streamChat(res, answer ?? chatAnswer(messages, body.contexto), { wordDelayMs: chatWordDelayMs, wordsPerChunk: chatWordsPerChunk });
  }),
  route(
    "GET",
    "/checkout/:id",
    ({ res, params, gateway }) => {
      const checkout = gateway.state.checkouts.get(params.id);
      sendHtml(res, checkout ? 200 : 404, checkout ? checkoutPage(checkout) : unknownCheckoutPage());
    },
    { auth: false },
  ),
  route(
    "POST",
    "/checkout/:id/pay",
    async ({ req, res, params, gateway }) => {
      await readFormBody(req);
      const checkout = gateway.state.payCheckout(params.id);
      sendHtml(res, checkout ? 200 : 404, checkout ? paidPage(checkout) : unknownCheckoutPage());
    },
    { auth: false },
  ),
  // Control for tests that run the gateway in another process.
  route(
    "POST",
    "/_local/stt/scripts",
    async ({ req, res, gateway }) => {
      const { steps } = await readJsonBody(req);
      if (!Array.isArray(steps) || !steps.every(isScriptStep)) {
        throw badRequest("steps deve ser uma lista de passos com send ou close.");
      }
      gateway.speech.useScript(steps);
      sendJson(res, 200, { pendentes: gateway.speech.scripts.length });
    },
    { auth: false },
  ),
  route(
    "POST",
    "/_local/faults",
    async ({ req, res, gateway }) => {
      gateway.faults.add(await readJsonBody(req));
      sendJson(res, 200, { pendentes: gateway.faults.pending.length });
    },
    { auth: false },
  ),
  route("GET", "/_local/stt/connections", ({ res, gateway }) => sendJson(res, 200, gateway.speech.connections), {
    auth: false,
  }),
  route("GET", "/_local/health", ({ res }) => sendJson(res, 200, { ok: true }), { auth: false }),
];

function decodeSegment(segment) {
  try {
    return decodeURIComponent(segment);
  } catch {
    throw badRequest("Caminho com codificação inválida.");
  }
}

// Finds the route for a path; a known path with another method is a 405.
export function matchRoute(method, pathname) {
  const parts = pathname.split("/").filter(Boolean);
  let pathKnown = false;
  for (const candidate of ROUTES) {
    if (candidate.segments.length !== parts.length) continue;
    const params = {};
    const fits = candidate.segments.every((segment, i) => {
      if (segment.startsWith(":")) {
        params[segment.slice(1)] = parts[i];
        return true;
      }
      return segment === parts[i];
    });
    if (!fits) continue;
    pathKnown = true;
    if (candidate.method !== method) continue;
    for (const key of Object.keys(params)) params[key] = decodeSegment(params[key]);
    return { route: candidate, params };
  }
  if (pathKnown) throw new HttpError(405, "metodo_nao_permitido", `Método ${method} não é aceito em ${pathname}.`);
  throw new HttpError(404, "rota_desconhecida", `Rota desconhecida: ${pathname}.`);
}
