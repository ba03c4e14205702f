import { startLocalGateway } from "./server.js";

const port = Number(process.env.VELORO_LOCAL_GATEWAY_PORT || 8787);
const trial = process.env.VELORO_LOCAL_GATEWAY_TRIAL_SECONDS;
const wordMs = Number(process.env.VELORO_LOCAL_GATEWAY_CHAT_WORD_MS ?? 40);

// A developer's session should survive one bad request or socket: log the
// fault and keep serving.
process.on("uncaughtException", (error) => console.error("[gateway local] erro não tratado:", error));
process.on("unhandledRejection", (error) => console.error("[gateway local] rejeição não tratada:", error));

const gateway = await startLocalGateway({
  port,
  chatWordDelayMs: Number.isFinite(wordMs) && wordMs >= 0 ? wordMs : 40,
  ...(trial ? { trialSeconds: Number(trial) } : {}),
});
console.log(`[gateway local] ouvindo em ${gateway.baseUrl} (fala: ${gateway.sttUrl})`);

for (const signal of ["SIGINT", "SIGTERM"]) {
  process.on(signal, () => {
    gateway.close().then(() => process.exit(0));
  });
}
