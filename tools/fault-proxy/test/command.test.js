import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { once } from "node:events";
import { createServer } from "node:http";
import { createInterface } from "node:readline";
import { it } from "node:test";
import { fileURLToPath } from "node:url";

const MAIN = fileURLToPath(new URL("../src/main.js", import.meta.url));

it("runs as a command in front of its target, takes faults on /_faults and stops on SIGTERM", async () => {
  const backend = createServer((_req, res) => res.writeHead(200, { "Content-Type": "application/json" }).end('{"ok":true}'));
  await new Promise((resolve) => backend.listen(0, "127.0.0.1", resolve));
  const env = { ...process.env, VELORO_FAULT_PROXY_LISTEN: "127.0.0.1:0", VELORO_FAULT_PROXY_TARGET: `http://127.0.0.1:${backend.address().port}` };
  const child = spawn(process.execPath, [MAIN], { env, stdio: ["ignore", "pipe", "inherit"] });
  const [line] = await once(createInterface({ input: child.stdout }), "line");
  const [origin] = line.match(/http:\/\/127\.0\.0\.1:\d+/);
  assert.deepEqual(await (await fetch(`${origin}/v1/credits`)).json(), { ok: true });
  await fetch(`${origin}/_faults`, { method: "POST", body: JSON.stringify({ method: "GET", path: "/v1/credits", status: 503 }) });
  assert.equal((await fetch(`${origin}/v1/credits`)).status, 503);
  child.kill("SIGTERM");
  assert.deepEqual(await once(child, "exit"), [0, null]);
  backend.close();
});
