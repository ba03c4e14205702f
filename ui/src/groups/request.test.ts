import { createServer, type IncomingHttpHeaders, type Server } from "node:http";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { GroupsRequestError, failureText, gatewayOrigin, groupsRequest, liveSocketUrl } from "./request";

// A gateway that answers what each test asks for, over real HTTP.
let server: Server;
let baseUrl: string;
let answer: { status: number; body: string } = { status: 200, body: "" };
let received: { method?: string; url?: string; headers: IncomingHttpHeaders; body: string }[] = [];

beforeAll(async () => {
  server = createServer((req, res) => {
    let body = "";
    req.on("data", (c) => (body += c));
    req.on("end", () => {
      received.push({ method: req.method, url: req.url, headers: req.headers, body });
      res.writeHead(answer.status, { "content-type": "application/json" }).end(answer.body);
    });
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const address = server.address();
  if (typeof address !== "object" || address === null) throw new Error("sem porta");
  baseUrl = `http://127.0.0.1:${address.port}/v1`;
});
afterAll(() => new Promise<void>((resolve) => server.close(() => resolve())));

const reply = (status: number, body: string) => {
  answer = { status, body };
  received = [];
};

describe("groupsRequest", () => {
  it("sends JSON to the base URL's origin, with the bearer token only when one is held", async () => {
    reply(200, '{"ok":true}');
    await groupsRequest({ baseUrl }, "GET", "/v1/groups?arquivadas=true");
    await groupsRequest({ baseUrl }, "POST", "/v1/groups/g-1/allocate", { body: { creditos: 3 }, token: "lgw_abc" });
    expect(received.map((r) => [r.method, r.url, r.headers["content-type"], r.headers.authorization, r.body])).toEqual([
      ["GET", "/v1/groups?arquivadas=true", "application/json", undefined, ""],
      ["POST", "/v1/groups/g-1/allocate", "application/json", "Bearer lgw_abc", '{"creditos":3}'],
    ]);
  });

  it.each([
    ["empty text", "", {}],
    ["a JSON object", '{"hash":"VG-AB"}', { hash: "VG-AB" }],
    ["text that is not JSON", "tudo certo", { raw: "tudo certo" }],
    ["JSON that is not an object", "42", { raw: "42" }],
  ])("reads %s in a success", async (_case, body, read) => {
    reply(200, body);
    await expect(groupsRequest({ baseUrl }, "POST", "/v1/x")).resolves.toEqual(read);
  });

  it.each([
    ["its mensagem", 409, '{"codigo":"limite_grupos","mensagem":"Limite."}', "Limite.", "409 · Limite."],
    ["the status text without a mensagem", 503, '{"codigo":"fora"}', "Service Unavailable", "503 · Service Unavailable"],
    ["the status text for an empty mensagem", 404, '{"mensagem":""}', "Not Found", "404 · Not Found"],
    ["the status text for a body that is not JSON", 502, "<html>proxy</html>", "Bad Gateway", "502 · Bad Gateway"],
  ])("fails with %s, keeping the status and the answer", async (_case, status, body, message, shown) => {
    reply(status, body);
    const failure = await groupsRequest({ baseUrl }, "GET", "/v1/x").catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(GroupsRequestError);
    expect([(failure as GroupsRequestError).message, (failure as GroupsRequestError).status]).toEqual([message, status]);
    expect(failureText(failure)).toBe(shown);
  });

  it("shows a failure without a status by its message alone", () => {
    expect(failureText(new TypeError("fetch failed"))).toBe("fetch failed");
  });
});

describe("the gateway's addresses", () => {
  it.each([
    ["https://www.veloro.app/v1", "https://www.veloro.app", "wss://www.veloro.app/v1/tab-audio"],
    ["http://127.0.0.1:8787/v1", "http://127.0.0.1:8787", "ws://127.0.0.1:8787/v1/tab-audio"],
    ["https://api.veloro.app:8443/outro/v1/", "https://api.veloro.app:8443", "wss://api.veloro.app:8443/v1/tab-audio"],
  ])("%s: requests to %s, live socket at %s", (base, origin, socket) => {
    expect([gatewayOrigin(base), liveSocketUrl(base)]).toEqual([origin, socket]);
  });
});
