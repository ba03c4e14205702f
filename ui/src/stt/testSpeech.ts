// Shared by the transcription tests: a signed-in client of the real local
// gateway, a gateway wrapper that records the session calls, and logs of
// what an engine emitted that can be awaited.
import { settings } from "../config/settings";
import { GatewayClient } from "../gateway/client";
import type { Testbed } from "../gateway/testGateway";
import type { HeartbeatResult } from "../gateway/types";
import type { SttGateway } from "./meteredSession";
import type { TranscriptEvent } from "./transcriptEvent";

let devices = 0;

export async function signedInClient(gateway: Testbed): Promise<GatewayClient> {
  const client = new GatewayClient({ baseUrl: gateway.baseUrl });
  devices += 1;
  await client.authToken(settings.sessionCredential, `stt-test-${devices}-${Math.random()}`);
  return client;
}

export interface RecordingGateway extends SttGateway {
  beats: Promise<HeartbeatResult>[];
  beaten: string[];
  ended: string[];
  endings: Promise<void>[];
}

export function recordingGateway(client: GatewayClient): RecordingGateway {
  const beats: Promise<HeartbeatResult>[] = [];
  const beaten: string[] = [];
  const ended: string[] = [];
  const endings: Promise<void>[] = [];
  return {
    beats,
    beaten,
    ended,
    endings,
    sttToken: (options) => client.sttToken(options),
    sttSessionHeartbeat: (sessionId, options) => {
      const beat = client.sttSessionHeartbeat(sessionId, options);
      beaten.push(sessionId);
      beats.push(beat);
      return beat;
    },
    sttSessionEnd: (sessionId, options) => {
      const ending = client.sttSessionEnd(sessionId, options);
      ended.push(sessionId);
      endings.push(ending.catch(() => {}));
      return ending;
    },
  };
}

// What an engine reported, in order, with a wait for the first entry a
// test is looking for.
export function recorded<T>() {
  const entries: T[] = [];
  const waiters: { test: (entry: T) => boolean; resolve: (entry: T) => void }[] = [];
  return {
    entries,
    add(entry: T) {
      entries.push(entry);
      for (const waiter of waiters.filter((w) => w.test(entry))) {
        waiters.splice(waiters.indexOf(waiter), 1);
        waiter.resolve(entry);
      }
    },
    until(test: (entry: T) => boolean): Promise<T> {
      return this.nth(1, test);
    },
    // Resolves with the n-th entry that passes the test.
    nth(n: number, test: (entry: T) => boolean): Promise<T> {
      const found = entries.filter(test);
      if (found.length >= n) return Promise.resolve(found[n - 1]);
      let seen = found.length;
      const counting = (entry: T) => test(entry) && ++seen === n;
      return new Promise((resolve) => waiters.push({ test: counting, resolve }));
    },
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
