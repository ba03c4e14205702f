// The transcription controller with its real managers and cloud engines
// against our gateway: what a hung or refusing gateway and a dropped
// stream do to a round, and what the transcript view says about it.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { results } from "../../../tools/testbed/src/index.js";
import { RateLimitError, UnexpectedGatewayError } from "../gateway/errors";
import { startTestGateway, type Testbed } from "../gateway/testGateway";
import type { StreamStatus } from "./cloudEngine";
import { SttStartCancelledError, SttTokenError } from "./errors";
import { createSttBridge } from "./sttBridge";
import { FakeClock } from "./testClock";
import { recorded, recordingGateway, signedInClient } from "./testSpeech";
import type { TranscriptSource } from "./transcriptEvent";

const clock = new FakeClock();
let gateway: Testbed;

beforeAll(async () => {
  gateway = await startTestGateway({ now: () => clock.now(), timers: clock });
});
afterAll(() => gateway.close());
beforeEach(() => {
  document.body.innerHTML = '<div id="transcript-body"><p class="empty-state">aguardando sessão</p></div>';
  // Each dropped stream is logged; these tests drop them on purpose.
  vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

async function controller() {
  const speech = recordingGateway(await signedInClient(gateway));
  const commands: string[] = [];
  const bridge = createSttBridge(speech, {
    invoke: async (command) => {
      commands.push(command);
      return null;
    },
    listen: async () => () => {},
    deepgramUrl: gateway.sttUrl,
    timers: clock,
    transcriptBody: document.getElementById("transcript-body"),
  });
  const statuses = recorded<[TranscriptSource, StreamStatus]>();
  bridge.onStreamStatus((source, status) => statuses.add([source, status]));
  return { bridge, speech, commands, statuses };
}

const held = () => new Promise((resolve) => gateway.faults.events.once("held", resolve));
const shown = () => Array.from(document.querySelectorAll("#transcript-body > p"), (p) => `${p.className}: ${p.textContent}`);

describe("a hung gateway", () => {
  it("does not block the controller: the stop returns and the next start streams", async () => {
    const { bridge, commands } = await controller();
    gateway.faults.add({ path: "/v1/stt/token", hang: true });
    const hanging = held();
    const first = bridge.start({ sources: ["system"] });
    await hanging;
    await bridge.stop();
    await expect(first).rejects.toBeInstanceOf(SttStartCancelledError);
    const connections = gateway.speech.connections.length;
    await bridge.start({ sources: ["system"] });
    expect(gateway.speech.connections).toHaveLength(connections + 1);
    expect(commands).toEqual(["stop_capture", "start_capture"]);
    await bridge.stop();
  });
});

describe("a start the gateway refuses", () => {
  it.each([
    ["rate limited", { status: 429, retryAfter: 12 }, RateLimitError, { retryAfter: 12 }],
    ["unavailable", { status: 503 }, UnexpectedGatewayError, { status: 503 }],
  ] as const)("fails as %s, with the gateway's error for the notice", async (_name, fault, kind, fields) => {
    const { bridge, commands } = await controller();
    gateway.faults.add({ path: "/v1/stt/token", ...fault });
    const failure = await bridge.start({ sources: ["system"] }).catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(SttTokenError);
    expect((failure as SttTokenError).causa).toBeInstanceOf(kind);
    expect((failure as SttTokenError).causa).toMatchObject(fields);
    expect(commands).toEqual([]);
  });
});

describe("a stream the provider drops", () => {
  it("is opened again, told to listeners and shown as one notice line, and the stop leaves no outage open", async () => {
    gateway.speech.useScript([{ send: results({ transcript: "bom dia" }) }, { close: { code: 1011, reason: "NET-0001" } }]);
    gateway.faults.add({ path: "/v1/stt/token", status: 503, skip: 1 });
    const { bridge, statuses } = await controller();
    await bridge.start({ sources: ["system"] });
    await statuses.until(([, s]) => s.kind === "reconnecting" && s.attempt === 2);
    expect(shown()).toEqual([
      "transcript-line transcript-line--final: eles bom dia",
      "transcript-notice: — transcrição do áudio do computador interrompida (Serviço temporariamente indisponível); nova tentativa em 1 s —",
    ]);
    clock.advance(1000);
    await statuses.until(([, s]) => s.kind === "reconnected");
    expect(shown().at(-1)).toBe("transcript-notice: — transcrição do áudio do computador retomada —");
    expect(statuses.entries.map(([source, s]) => `${source}:${s.kind}`)).toEqual(["system:reconnecting", "system:reconnecting", "system:reconnected"]);
    expect(bridge.rollingTranscript()).toBe("eles: bom dia");

    // A second outage, cut short by the stop.
    await bridge.stop();
    gateway.speech.useScript([{ close: { code: 1011, reason: "NET-0001" } }]);
    gateway.faults.add({ path: "/v1/stt/token", status: 503, skip: 1 });
    const seen = statuses.entries.length;
    await bridge.start({ sources: ["system"] });
    await statuses.until((entry) => statuses.entries.indexOf(entry) >= seen && entry[1].kind === "reconnecting" && entry[1].attempt === 2);
    await bridge.stop();
    expect(shown().filter((line) => line.startsWith("transcript-notice")).at(-1)).toBe(
      "transcript-notice: — transcrição do áudio do computador interrompida —",
    );
    clock.advance(60_000);
    expect(statuses.entries).toHaveLength(seen + 2);
  });
});
