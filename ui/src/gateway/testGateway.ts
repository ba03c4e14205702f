// Shared by the gateway tests: our gateway with the provider stand-ins and
// the fault proxy, started in-process, and a fetch that records what the
// client sent before passing it on unchanged.
import { startTestbed, type Testbed, type TestbedOptions } from "../../../tools/testbed/src/index.js";
import type { FetchImpl } from "./client";
import { settings } from "../config/settings";

export type { Testbed };

export function startTestGateway(options: TestbedOptions = {}): Promise<Testbed> {
  return startTestbed({ credential: settings.sessionCredential, ...options });
}

export interface SentRequest {
  url: string;
  method: string;
  headers: Record<string, string>;
  body: unknown;
}

export function recordingFetch(): { fetch: FetchImpl; sent: SentRequest[] } {
  const sent: SentRequest[] = [];
  return {
    sent,
    fetch: (url, init) => {
      sent.push({
        url,
        method: init.method ?? "GET",
        headers: { ...(init.headers as Record<string, string>) },
        body: typeof init.body === "string" ? JSON.parse(init.body) : undefined,
      });
      return fetch(url, init);
    },
  };
}
