// The gateway as a library: tests and tools start one in-process.
export { loadConfig, ConfigError, DEFAULT_LIMITS, type GatewayConfig } from "./config.ts";
export { startGateway, type RunningGateway, type StartOptions } from "./server.ts";
export { jsonLogger, silentLogger, type Logger } from "./log.ts";
