import { startFaultProxy } from "./proxy.js";

// The proxy as a process: VELORO_FAULT_PROXY_LISTEN (host:port, default
// 127.0.0.1:8786) in front of VELORO_FAULT_PROXY_TARGET (default the
// gateway's http://127.0.0.1:8787).

const listen = process.env.VELORO_FAULT_PROXY_LISTEN || "127.0.0.1:8786";
const match = /^(?:([^:]+):)?(\d{1,5})$/.exec(listen);
if (!match) {
  console.error(`VELORO_FAULT_PROXY_LISTEN inválida: "${listen}" (esperado host:porta)`);
  process.exit(2);
}
const proxy = await startFaultProxy({
  host: match[1] ?? "127.0.0.1",
  port: Number(match[2]),
  target: process.env.VELORO_FAULT_PROXY_TARGET || "http://127.0.0.1:8787",
});
console.log(`proxy de falhas: ${proxy.origin} → ${proxy.target} (falhas em POST ${proxy.origin}/_faults)`);
for (const signal of ["SIGINT", "SIGTERM"]) process.once(signal, () => proxy.close().then(() => process.exit(0)));
