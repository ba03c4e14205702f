// Shared by the transcription tests: a signed-in client of the real local
// gateway, a gateway wrapper that records the session calls, manual interval
// timers, and a log of emitted events that can be awaited.
import { settings } from "../config/settings";
import { GatewayClient } from "../gateway/client";
import type { LocalGateway } from "../gateway/testGateway";
import type { HeartbeatResult } from "../gateway/types";
import type { IntervalTimers, SttGateway } from "./cloudEngine";
import type { TranscriptEvent } from "./transcriptEvent";

let devices = 0;

export async function signedInClient(gateway: LocalGateway): Promise<GatewayClient> {
  const client = new GatewayClient({ baseUrl: gateway.baseUrl });
  devices += 1;
  await client.authToken(settings.sessionCredential, `stt-test-${devices}-${Math.random()}`);
  return client;
}

export interface RecordingGateway extends SttGateway {
  beats: Promise<HeartbeatResult>[];
  ended: string[];
}

export function recordingGateway(client: GatewayClient): RecordingGateway {
  const beats: Promise<HeartbeatResult>[] = [];
  const ended: string[] = [];
  return {
    beats,
    ended,
    sttToken: () => client.sttToken(),
    sttSessionHeartbeat: (sessionId) => {
      const beat = client.sttSessionHeartbeat(sessionId);
      beats.push(beat);
      return beat;
    },
    sttSessionEnd: (sessionId) => {
      ended.push(sessionId);
      return client.sttSessionEnd(sessionId);
    },
  };
}

export function manualTimers(): IntervalTimers & { tick(): void; running(): number } {
  const handlers = new Map<number, () => void>();
  let next = 0;
  return {
    setInterval(handler) {
      next += 1;
      handlers.set(next, handler);
      return next;
    },
    clearInterval(handle) {
      handlers.delete(handle as number);
    },
    tick() {
      for (const handler of [...handlers.values()]) handler();
    },
    running: () => handlers.size,
  };
}

export function eventLog() {
  const events: TranscriptEvent[] = [];
  const waiters: { test: () => boolean; resolve: () => void }[] = [];
  return {
    events,
    listener(event: TranscriptEvent) {
      events.push(event);
      for (const waiter of waiters.filter((w) => w.test())) {
        waiters.splice(waiters.indexOf(waiter), 1);
        waiter.resolve();
      }
    },
    // Resolves once an event with this text has been emitted.
    until(text: string): Promise<TranscriptEvent[]> {
      const test = () => events.some((e) => e.text === text);
      if (test()) return Promise.resolve(events);
      return new Promise((resolve) => waiters.push({ test, resolve: () => resolve(events) }));
    },
  };
}
