import assert from "node:assert/strict";
import { once } from "node:events";
import { readFileSync } from "node:fs";
import { connect, type Socket } from "node:net";
import { after, before, describe, it } from "node:test";
import { backends, client } from "./support/gateway.ts";
import { spawnGateway } from "./support/process.ts";
import { fakeChat, LLM_KEY } from "./support/providers.ts";
import { SocketEnd, subscribedPage, wsUrl } from "./support/sockets.ts";

const rssKb = (pid: number) => Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))![1]);

let model: Awaited<ReturnType<typeof fakeChat>>;
before(async () => {
  model = await fakeChat(() => ({ words: ["um ", "dois ", "três ", "quatro ", "cinco"], everyMs: 100 }));
});
after(() => model.close());

for (const backend of backends()) {
  describe(`the gateway as a process on ${backend.name}`, () => {
    it("on SIGTERM closes its sockets with a reason, finishes the answer it was streaming, and exits 0", async () => {
      const gateway = await spawnGateway({
        VELORO_GATEWAY_DATABASE_URL: await backend.databaseUrl(),
        VELORO_SESSION_CREDENTIAL: "credencial-de-teste",
        VELORO_LLM_BASE_URL: `${model.url}/v1`,
        VELORO_LLM_API_KEY: LLM_KEY,
        VELORO_LLM_MODEL: "modelo-teste",
      });
      const c = client(gateway.url);
      const token = await c.signIn();
      const page = await subscribedPage(gateway.url, token);
      const response = await fetch(`${gateway.url}/v1/chat/completions`, {
        method: "POST",
        headers: { Authorization: `Bearer ${token}`, "Content-Type": "application/json" },
        body: JSON.stringify({ stream: true, messages: [{ role: "user", content: "conte até cinco" }] }),
      });
      const reader = response.body!.getReader();
      let text = new TextDecoder().decode((await reader.read()).value);
      gateway.child.kill("SIGTERM");
      assert.deepEqual(await page.whenClosed(), { code: 1001, reason: "gateway_encerrando" });
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        text += new TextDecoder().decode(value);
      }
      assert.match(text, /data: \[DONE\]/);
      assert.equal((await gateway.exited).code, 0);
    });

    it("holds 1,000 slow connections and 200 tab sockets in bounded memory, lets the slow ones go, and keeps answering", async () => {
      const gateway = await spawnGateway({ VELORO_GATEWAY_DATABASE_URL: await backend.databaseUrl(), VELORO_SESSION_CREDENTIAL: "credencial-de-teste" });
      const slow: Socket[] = [];
      const sockets: SocketEnd[] = [];
      try {
        const c = client(gateway.url);
        const token = await c.signIn();
        const port = Number(new URL(gateway.url).port);
        const before = rssKb(gateway.child.pid!);
        for (let i = 0; i < 1000; i++) {
          const socket = connect(port, "127.0.0.1");
          socket.on("error", () => {});
          socket.write("POST /v1/groups HTTP/1.1\r\nHost: x\r\n");
          slow.push(socket);
        }
        await Promise.all(slow.map((s) => (s.connecting ? once(s, "connect") : undefined)));
        for (let i = 0; i < 200; i++) sockets.push(await subscribedPage(gateway.url, token));
        assert.equal((await c.request("/healthz")).status, 200);
        const grown = rssKb(gateway.child.pid!) - before;
        assert.ok(grown < 120 * 1024, `grew by ${grown} KB`);
        // The header time-out (10 s) lets every slow one go.
        await Promise.all(slow.map((s) => (s.destroyed ? undefined : once(s, "close"))));
        assert.equal((await c.request("/v1/credits", { token })).status, 200);
        const late = await SocketEnd.open(wsUrl(gateway.url, "/v1/tab-audio"));
        late.send({ t: "hello", protocol: 1, token });
        assert.deepEqual(await late.next(), { t: "welcome" });
        sockets.push(late);
      } finally {
        for (const s of slow) s.destroy();
        gateway.child.kill("SIGTERM");
        await gateway.exited;
      }
    });
  });
}
