// Shared by the gateway tests: the real local gateway started in-process, and
// a fetch that records what the client sent before passing it on unchanged.
import { startLocalGateway, type LocalGateway, type LocalGatewayOptions } from "../../../tools/local-gateway/src/server.js";
import type { FetchImpl } from "./client";
import { settings } from "../config/settings";

export type { LocalGateway };

export function startTestGateway(options: LocalGatewayOptions = {}): Promise<LocalGateway> {
  return startLocalGateway({ port: 0, credential: settings.sessionCredential, ...options });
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
