import { randomUUID } from "node:crypto";
import type { IncomingMessage, ServerResponse } from "node:http";
import type { ErrorBody } from "../../contract/gateway.ts";
import { HttpError, badRequest } from "./errors.ts";

// The origins the app's pages are served from: the desktop shell's own
// scheme and the development server.
export const ALLOWED_ORIGINS = new Set(["veloro://app", "http://localhost:1420", "http://127.0.0.1:1420"]);

export function applyCors(req: IncomingMessage, res: ServerResponse): void {
  const origin = req.headers.origin;
  if (!origin || !ALLOWED_ORIGINS.has(origin)) return;
  res.setHeader("Access-Control-Allow-Origin", origin);
  res.setHeader("Vary", "Origin");
  res.setHeader("Access-Control-Allow-Methods", "GET, POST, DELETE, OPTIONS");
  res.setHeader("Access-Control-Allow-Headers", "Content-Type, Authorization, Idempotency-Key");
  res.setHeader("Access-Control-Expose-Headers", "Retry-After, X-Correlation-Id");
  res.setHeader("Access-Control-Max-Age", "600");
  // Chromium-based webviews ask before a page reaches a loopback address.
  if (req.headers["access-control-request-private-network"] === "true") {
    res.setHeader("Access-Control-Allow-Private-Network", "true");
  }
}

export function correlationIdOf(res: ServerResponse): string {
  let id = res.getHeader("X-Correlation-Id");
  if (!id) {
    id = randomUUID();
    res.setHeader("X-Correlation-Id", id);
  }
  return String(id);
}

export function sendJson(res: ServerResponse, status: number, value: unknown): void {
  const body = JSON.stringify(value);
  res.writeHead(status, { "Content-Type": "application/json; charset=utf-8", "Content-Length": Buffer.byteLength(body) });
  res.end(body);
}

export function sendHtml(res: ServerResponse, status: number, html: string): void {
  res.writeHead(status, { "Content-Type": "text/html; charset=utf-8", "Content-Length": Buffer.byteLength(html) });
  res.end(html);
}

export function errorBody(res: ServerResponse, error: unknown): { status: number; body: ErrorBody; headers: Record<string, string> } {
  const known = error instanceof HttpError;
  const status = known ? error.status : 500;
  const body: ErrorBody = {
    codigo: known ? error.codigo : "erro_interno",
    mensagem: known ? error.message : "Erro interno do gateway.",
    correlationId: correlationIdOf(res),
    ...(known ? error.details : {}),
  };
  return { status, body, headers: known ? error.headers : {} };
}

export function sendError(res: ServerResponse, error: unknown): void {
  if (res.headersSent) {
    res.destroy();
    return;
  }
  const { status, body, headers } = errorBody(res, error);
  for (const [name, value] of Object.entries(headers)) res.setHeader(name, value);
  sendJson(res, status, body);
}

export async function readRawBody(req: IncomingMessage, maxBytes: number): Promise<Buffer> {
  const declared = Number(req.headers["content-length"]);
  if (Number.isFinite(declared) && declared > maxBytes) throw tooLarge(maxBytes);
  const chunks: Buffer[] = [];
  let size = 0;
  for await (const chunk of req as AsyncIterable<Buffer>) {
    size += chunk.length;
    if (size > maxBytes) throw tooLarge(maxBytes);
    chunks.push(chunk);
  }
  return Buffer.concat(chunks);
}

const tooLarge = (maxBytes: number) =>
  // The rest of the body is not read: the connection closes after the answer.
  new HttpError(413, "requisicao_grande_demais", `O corpo da requisição passa de ${Math.round(maxBytes / 1024)} KB.`, {}, { Connection: "close" });

// An empty body reads as an empty object: the pages send "{}" or nothing
// where a route takes no fields.
export async function readJsonBody(req: IncomingMessage, maxBytes: number): Promise<unknown> {
  const text = (await readRawBody(req, maxBytes)).toString("utf8").trim();
  if (text === "") return {};
  try {
    return JSON.parse(text) as unknown;
  } catch {
    throw badRequest("O corpo da requisição não é JSON válido.");
  }
}

export function escapeHtml(text: string): string {
  return text.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}
