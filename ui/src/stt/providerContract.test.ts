// The page's reading of the speech provider's live messages, from the
// provider's own documented examples (kept with the gateway's contract
// fixtures): a change in how we read them shows here, whatever the
// stand-in happens to send.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi, type MockInstance } from "vitest";
import deepgram from "../../../gateway/test/fixtures/providers/deepgram.json";
import { startTestGateway, type Testbed } from "../gateway/testGateway";
import { CloudSttEngine, type StreamStatus } from "./cloudEngine";
import { eventFromResult, type ProviderMessage } from "./providerMessages";
import { browserWebSocket } from "./sttSocket";
import { FakeClock } from "./testClock";
import { eventLog, recorded, recordingGateway, signedInClient } from "./testSpeech";

const { listen } = deepgram;
const interim = { text: "another big", isFinal: false, source: "system", confidence: 0.87, startMs: 5990, endMs: 6990, lang: "en" };
const final = { text: "Another big problem in the speech analytics space.", isFinal: true, source: "system", confidence: 0.9975586, startMs: 5990, endMs: 7970, lang: "en" };

describe("the provider's documented messages, read one by one", () => {
  it.each([
    ["an interim Results", listen.interim, interim],
    ["a final Results ending the speech", listen.final, final],
    ["UtteranceEnd", listen.utteranceEnd, null],
    ["SpeechStarted", listen.speechStarted, null],
    ["Metadata", listen.metadata, null],
  ])("%s", (_name, message, expected) => {
    const event = eventFromResult(message as ProviderMessage, "system");
    expect(event && { ...event.toData() }).toEqual(expected);
  });
});

describe("the provider's documented stream, through the engine", () => {
  let gateway: Testbed;
  beforeAll(async () => {
    gateway = await startTestGateway();
  });
  afterAll(() => gateway.close());
  let warn: MockInstance<typeof console.warn>;
  beforeEach(() => {
    warn = vi.spyOn(console, "warn").mockImplementation(() => {});
  });
  afterEach(() => warn.mockRestore());

  it.each(deepgram.closes.map((close) => [`${close.code} ${close.reason}`, close] as const))(
    "shows the utterance as it grows and ends, and streams again on a fresh grant after a close with %s",
    async (_name, close) => {
      const recorder = recordingGateway(await signedInClient(gateway));
      const engine = new CloudSttEngine({ source: "system", gateway: recorder, createWebSocket: browserWebSocket, deepgramUrl: gateway.sttUrl, timers: new FakeClock() });
      const log = eventLog();
      engine.onTranscript(log.listener);
      const statuses = recorded<StreamStatus>();
      engine.onStatus((status) => statuses.add(status));
      gateway.speech.useScript([
        { send: listen.speechStarted },
        { send: listen.interim },
        { send: listen.final },
        { send: listen.utteranceEnd },
        { close: { code: close.code, reason: close.reason } },
      ]);
      const first = gateway.speech.nextConnection();
      await engine.start();
      const dropped = await first;
      const second = gateway.speech.nextConnection();
      expect(await dropped.waitForClose()).toEqual({ code: close.code, reason: close.reason });
      await statuses.until((status) => status.kind === "reconnected");
      expect(statuses.entries[0]).toEqual({ kind: "reconnecting", attempt: 1, failure: null, retryInMs: 0 });
      expect(warn).toHaveBeenCalledWith("[veloro] o provedor fechou a transcrição (system):", close.code, close.reason);
      expect(log.events.map((event) => ({ ...event.toData() }))).toEqual([interim, final]);
      expect((await second).auth.token).not.toBe(dropped.auth.token);
      await engine.stop();
    },
  );
});
