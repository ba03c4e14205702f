import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { once } from "node:events";
import { createInterface } from "node:readline";
import { it } from "node:test";
import { fileURLToPath } from "node:url";

const MAIN = fileURLToPath(new URL("../src/main.js", import.meta.url));
const KEYS = {
  VELORO_STANDIN_SPEECH_KEY: "chave-fala-secreta",
  VELORO_STANDIN_LLM_KEY: "chave-modelo-secreta",
  VELORO_STANDIN_PAYMENT_SECRET_KEY: "sk_test_secreta",
  VELORO_STANDIN_PAYMENT_WEBHOOK_SECRET: "whsec_secreta",
};

it("starts the named stand-ins on their variables' addresses, with their keys, never printing them, and stops on SIGTERM", async () => {
  const env = { ...process.env, ...KEYS, VELORO_STANDIN_SPEECH_LISTEN: "127.0.0.1:0", VELORO_STANDIN_LLM_LISTEN: "127.0.0.1:0", VELORO_STANDIN_PAYMENT_LISTEN: "127.0.0.1:0" };
  const child = spawn(process.execPath, [MAIN, "speech", "language", "payment"], { env, stdio: ["ignore", "pipe", "pipe"] });
  let output = "";
  child.stderr.on("data", (data) => (output += data));
  const lines = [];
  for await (const line of createInterface({ input: child.stdout })) {
    lines.push(line);
    output += `${line}\n`;
    if (lines.length === 3) break;
  }
  const [grant] = lines[0].match(/http:\/\/\S+\/v1\/auth\/grant/);
  const [llm] = lines[1].match(/http:\/\/\S+\/v1/);
  const [payment] = lines[2].match(/http:\/\/127\.0\.0\.1:\d+/);
  assert.equal((await fetch(grant, { method: "POST", headers: { Authorization: `Token ${KEYS.VELORO_STANDIN_SPEECH_KEY}` } })).status, 200);
  assert.equal((await fetch(`${llm}/models`, { headers: { Authorization: `Bearer ${KEYS.VELORO_STANDIN_LLM_KEY}` } })).status, 200);
  assert.equal((await fetch(`${payment}/v1/checkout/sessions/cs_x`, { headers: { Authorization: `Bearer ${KEYS.VELORO_STANDIN_PAYMENT_SECRET_KEY}` } })).status, 404);
  child.kill("SIGTERM");
  const [code] = await once(child, "exit");
  assert.equal(code, 0);
  for (const key of Object.values(KEYS)) assert.ok(!output.includes(key), "a key in the output");
});

it("refuses to start without its key or with a bad address, saying which", async () => {
  for (const [env, expected] of [
    [{ VELORO_STANDIN_SPEECH_KEY: "" }, /VELORO_STANDIN_SPEECH_KEY/],
    [{ VELORO_STANDIN_SPEECH_KEY: "k", VELORO_STANDIN_SPEECH_LISTEN: "aqui" }, /endereço inválido: "aqui"/],
    [{ VELORO_STANDIN_LLM_KEY: "k", VELORO_STANDIN_LLM_LISTEN: "127.0.0.1:0", VELORO_STANDIN_LLM_PLAN: '{"fail":418}' }, /VELORO_STANDIN_LLM_PLAN inválida: fail deve ser/],
  ]) {
    const child = spawn(process.execPath, [MAIN, "VELORO_STANDIN_LLM_KEY" in env ? "language" : "speech"], { env: { ...process.env, ...env }, stdio: ["ignore", "ignore", "pipe"] });
    let errors = "";
    child.stderr.on("data", (data) => (errors += data));
    const [code] = await once(child, "exit");
    assert.equal(code, 1);
    assert.match(errors, expected);
  }
});
