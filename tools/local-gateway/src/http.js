import { randomUUID } from "node:crypto";

// The origins the app's pages are served from: the desktop shell's own
// scheme and the development server.
export const ALLOWED_ORIGINS = new Set(["veloro://app", "http://localhost:1420", "http://127.0.0.1:1420"]);

const MAX_BODY_BYTES = 1024 * 1024;

export class HttpError extends Error {
  constructor(status, codigo, mensagem, extra = {}) {
    super(mensagem);
    this.status = status;
    this.codigo = codigo;
    this.extra = extra;
  }
}

export const badRequest = (mensagem) => new HttpError(400, "requisicao_invalida", mensagem);

export function applyCors(req, res) {
  const origin = req.headers.origin;
  if (!origin || !ALLOWED_ORIGINS.has(origin)) return;
  res.setHeader("Access-Control-Allow-Origin", origin);
  res.setHeader("Vary", "Origin");
  res.setHeader("Access-Control-Allow-Methods", "GET, POST, DELETE, OPTIONS");
  res.setHeader("Access-Control-Allow-Headers", "Content-Type, Authorization");
  res.setHeader("Access-Control-Expose-Headers", "Retry-After, X-Correlation-Id");
  res.setHeader("Access-Control-Max-Age", "600");
  // Chromium-based webviews ask before a page reaches a loopback address.
  if (req.headers["access-control-request-private-network"] === "true") {
    res.setHeader("Access-Control-Allow-Private-Network", "true");
  }
}

export function correlationIdOf(res) {
  let id = res.getHeader("X-Correlation-Id");
  if (!id) {
    id = randomUUID();
    res.setHeader("X-Correlation-Id", id);
  }
  return String(id);
}

export function sendJson(res, status, value) {
  const body = JSON.stringify(value);
  res.writeHead(status, { "Content-Type": "application/json; charset=utf-8", "Content-Length": Buffer.byteLength(body) });
  res.end(body);
}

export function sendError(res, error) {
  const { status, codigo, mensagem, extra } =
    error instanceof HttpError
      ? { status: error.status, codigo: error.codigo, mensagem: error.message, extra: error.extra }
      : { status: 500, codigo: "erro_interno", mensagem: "Erro interno do gateway local.", extra: {} };
  if (res.headersSent) {
    res.destroy();
    return;
  }
  sendJson(res, status, { codigo, mensagem, correlationId: correlationIdOf(res), ...extra });
}

export function sendHtml(res, status, html) {
  res.writeHead(status, { "Content-Type": "text/html; charset=utf-8", "Content-Length": Buffer.byteLength(html) });
  res.end(html);
}

async function readRawBody(req) {
  const chunks = [];
  let size = 0;
  for await (const chunk of req) {
    size += chunk.length;
    if (size > MAX_BODY_BYTES) throw new HttpError(413, "requisicao_grande_demais", "O corpo da requisição passa de 1 MB.");
    chunks.push(chunk);
  }
  return Buffer.concat(chunks).toString("utf8");
}

// An empty body reads as an empty object: the pages always send "{}", and
// a caller that sends nothing is asking for the defaults.
export async function readJsonBody(req) {
  const text = (await readRawBody(req)).trim();
  if (text === "") return {};
  let value;
  try {
    value = JSON.parse(text);
  } catch {
    throw badRequest("O corpo da requisição não é JSON válido.");
  }
  if (typeof value !== "object" || value === null || Array.isArray(value)) {
    throw badRequest("O corpo da requisição deve ser um objeto JSON.");
  }
  return value;
}

export async function readFormBody(req) {
  return new URLSearchParams(await readRawBody(req));
}

export function escapeHtml(text) {
  return String(text).replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}
