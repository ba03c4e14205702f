// The groups pages' own small request function: the gateway's group and
// assistant endpoints answer plain JSON, and a failure keeps the status and
// the parsed answer for the page to show.

export type FetchLike = (url: string, init: RequestInit) => Promise<Response>;

export interface GroupsEndpoint {
  // The gateway base URL setting, as in "https://www.veloro.app/v1".
  baseUrl: string;
  fetch?: FetchLike;
}

export class GroupsRequestError extends Error {
  readonly status: number;
  readonly body: Record<string, unknown>;

  constructor(message: string, status: number, body: Record<string, unknown>) {
    super(message);
    this.name = "GroupsRequestError";
    this.status = status;
    this.body = body;
  }
}

// Requests go to the base URL's origin with paths that begin with "/v1".
export function gatewayOrigin(baseUrl: string): string {
  return new URL(baseUrl).origin;
}

export function liveSocketUrl(baseUrl: string): string {
  const url = new URL(baseUrl);
  return `${url.protocol === "https:" ? "wss:" : "ws:"}//${url.host}/v1/tab-audio`;
}

function parseAnswer(text: string): Record<string, unknown> {
  if (text === "") return {};
  try {
    const value: unknown = JSON.parse(text);
    return typeof value === "object" && value !== null ? (value as Record<string, unknown>) : { raw: text };
  } catch {
    return { raw: text };
  }
}

export async function groupsRequest<T = Record<string, unknown>>(
  endpoint: GroupsEndpoint,
  method: string,
  path: string,
  options: { body?: unknown; token?: string | null } = {},
): Promise<T> {
  const headers: Record<string, string> = { "content-type": "application/json" };
  if (options.token) headers.authorization = `Bearer ${options.token}`;
  const init: RequestInit = { method, headers };
  if (options.body !== undefined) init.body = JSON.stringify(options.body);
  const response = await (endpoint.fetch ?? fetch)(gatewayOrigin(endpoint.baseUrl) + path, init);
  const answer = parseAnswer(await response.text());
  if (!response.ok) {
    const mensagem = typeof answer.mensagem === "string" && answer.mensagem !== "" ? answer.mensagem : response.statusText;
    throw new GroupsRequestError(mensagem, response.status, answer);
  }
  return answer as T;
}

// How a failed request reads on a page: "404 · Grupo desconhecido." or just
// the message when the failure has no status (the gateway unreachable).
export function failureText(error: unknown): string {
  const message = error instanceof Error ? error.message : String(error);
  return error instanceof GroupsRequestError ? `${error.status} · ${message}` : message;
}

// Path segments from the gateway (group ids, assistant ids) go in escaped.
export const segment = (value: string): string => encodeURIComponent(value);
