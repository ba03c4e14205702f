import { Counter, Gauge, Histogram, Registry } from "prom-client";
import type { Repository } from "./repository.ts";

// The figures /metrics serves in the Prometheus text format. Each gateway
// has its own registry, so two in one process do not mix their counts.

export class GatewayMetrics {
  readonly registry = new Registry();
  readonly requests: Counter<"route" | "status">;
  readonly latency: Histogram<"route">;
  readonly openSockets: Gauge<"kind">;

  constructor(repository: Repository) {
    this.requests = new Counter({
      name: "veloro_http_requests_total",
      help: "Requests answered, by route and status.",
      labelNames: ["route", "status"],
      registers: [this.registry],
    });
    this.latency = new Histogram({
      name: "veloro_http_request_duration_seconds",
      help: "Time to answer a request, by route.",
      labelNames: ["route"],
      buckets: [0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10],
      registers: [this.registry],
    });
    this.openSockets = new Gauge({
      name: "veloro_open_sockets",
      help: "Open tab-audio sockets, by kind (page, source).",
      labelNames: ["kind"],
      registers: [this.registry],
    });
    new Gauge({
      name: "veloro_open_speech_sessions",
      help: "Speech sessions opened and not yet ended.",
      registers: [this.registry],
      async collect() {
        this.set(await repository.openSpeechSessions());
      },
    });
    new Gauge({
      name: "veloro_ledger_total_credits",
      help: "Sum of the credits ledger, by kind of entry.",
      labelNames: ["kind"],
      registers: [this.registry],
      async collect() {
        this.reset();
        for (const { kind, total } of await repository.ledgerTotals()) this.set({ kind }, total);
      },
    });
  }
}
