import { ConfigError, loadConfig } from "./config.ts";
import { jsonLogger } from "./log.ts";
import { startGateway } from "./server.ts";

const log = jsonLogger();

let config;
try {
  config = loadConfig(process.env);
} catch (error) {
  if (!(error instanceof ConfigError)) throw error;
  process.stderr.write(`veloro-gateway: configuração inválida: ${error.message}\n`);
  process.exit(2);
}

process.on("unhandledRejection", (error) => log("error", "unhandled rejection", { error: (error as Error)?.message }));

const gateway = await startGateway(config, { logger: log });

let stopping = false;
for (const signal of ["SIGINT", "SIGTERM"] as const) {
  process.on(signal, () => {
    if (stopping) return;
    stopping = true;
    log("info", "shutting down", { signal });
    gateway.close().then(
      () => process.exit(0),
      (error: Error) => {
        log("error", "shutdown failed", { error: error.message });
        process.exit(1);
      },
    );
  });
}
