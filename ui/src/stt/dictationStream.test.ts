import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { results } from "../../../tools/testbed/src/index.js";
import { startTestGateway, type Testbed } from "../gateway/testGateway";
import { CaptureLease } from "./captureLease";
import { CloudSttEngine } from "./cloudEngine";
import { DICTATION_SILENCE_MS, DictationStream, type DictationEnd } from "./dictationStream";
import { browserWebSocket } from "./sttSocket";
import { recordingGateway, signedInClient } from "./testSpeech";

// Dictation through the real cloud engine and the speech stand-in, with a
// host that only answers the capture commands and plays microphone frames.
let gateway: Testbed;

beforeAll(async () => {
  gateway = await startTestGateway();
});
afterAll(() => gateway.close());

const FRAME_SAMPLES = 4800; // 100 ms at 48 kHz
const frame = (level: number, source = "microphone") => ({
  samples: Array.from({ length: FRAME_SAMPLES }, (_, i) => (i % 2 ? level : -level)),
  sampleRate: 48_000,
  channels: 1,
  source,
});

async function setup() {
  const commands: string[] = [];
  const capture = new CaptureLease(async (command) => void commands.push(command));
  const handlers = new Set<(payload: unknown) => void>();
  const recorder = recordingGateway(await signedInClient(gateway));
  const stream = new DictationStream({
    capture,
    createEngine: () => new CloudSttEngine({ source: "mic", gateway: recorder, createWebSocket: browserWebSocket, deepgramUrl: gateway.sttUrl, language: "pt-BR" }),
    listen: async (_event, handler) => {
      handlers.add(handler);
      return () => void handlers.delete(handler);
    },
  });
  const play = (payload: unknown, times = 1) => {
    for (let i = 0; i < times; i++) for (const handler of handlers) handler(payload);
  };
  const seen: [string, string][] = [];
  const ended: DictationEnd[] = [];
  const listener = { text: (f: string, p: string) => void seen.push([f, p]), ended: (why: DictationEnd) => void ended.push(why) };
  return { commands, capture, stream, play, seen, ended, listener, handlers, recorder };
}

describe("dictation through the speech service", () => {
  it("streams the microphone on a metered stream of its own: partial text replaced, final text kept, until silence ends it", async () => {
    const d = await setup();
    gateway.speech.useScript([
      { afterAudio: 1, send: results({ transcript: "qual é", isFinal: false }) },
      { afterAudio: 2, send: results({ transcript: "qual é o prazo", isFinal: true }) },
      { afterAudio: 3, send: results({ transcript: "da entrega", isFinal: false }) },
      { afterAudio: 4, send: results({ transcript: "da entrega?", isFinal: true }) },
    ]);
    const opened = gateway.speech.nextConnection();
    await d.stream.start(d.listener);
    const connection = await opened;
    expect(connection.query).toMatchObject({ language: "pt-BR" });
    expect(d.commands).toEqual(["start_capture"]);
    // The computer's audio is no dictation.
    d.play(frame(0.5, "system"), 5);
    d.play(frame(0.3), 4);
    await vi.waitFor(() => expect(d.seen.at(-1)).toEqual(["qual é o prazo da entrega?", ""]));
    expect(d.seen).toContainEqual(["", "qual é"]);
    expect(d.seen).toContainEqual(["qual é o prazo", "da entrega"]);
    d.play(frame(0), DICTATION_SILENCE_MS / 100 - 1);
    expect(d.ended).toEqual([]);
    d.play(frame(0));
    // The stand-in here never answers a CloseStream: the stream closes when the engine stops waiting.
    await vi.waitFor(() => expect(d.ended).toEqual(["silence"]), { timeout: 5000 });
    expect(d.commands).toEqual(["start_capture", "stop_capture"]);
    expect(d.stream.running).toBe(false);
    expect(d.handlers.size).toBe(0);
    // Metered like a round's: its own session, ended with it.
    const [sessionId] = d.recorder.ended;
    expect(sessionId).toBe(gateway.sessionIdOf(connection));
    await vi.waitFor(async () => expect((await gateway.session(sessionId))?.ended).toBeTruthy());
  });

  it("leaves a round's capture running when it starts and stops during the round", async () => {
    const d = await setup();
    await d.capture.acquire("rodada");
    await d.stream.start(d.listener);
    await d.stream.stop();
    expect(d.ended).toEqual(["stopped"]);
    expect(d.commands).toEqual(["start_capture"]);
    await d.capture.release("rodada");
    expect(d.commands).toEqual(["start_capture", "stop_capture"]);
  });

  it("a dictation outliving the round keeps the capture until it ends", async () => {
    const d = await setup();
    await d.stream.start(d.listener);
    await d.capture.acquire("rodada");
    await d.capture.release("rodada");
    expect(d.commands).toEqual(["start_capture"]);
    await d.stream.stop();
    expect(d.commands).toEqual(["start_capture", "stop_capture"]);
  });
});
