import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { SttStartCancelledError, SttTokenError } from "./errors";
import { LONG_PAUSE_MARKER } from "./rollingTranscript";
import { setEchoDetectedHandler } from "./sttBridge";
import { bridgeWithFakes } from "./testBridge";
import { TranscriptEvent, type TranscriptSource } from "./transcriptEvent";

const partial = (source: TranscriptSource, text: string, confidence = 0.9) => TranscriptEvent.partial(text, source, confidence, 0, 500);
const final = (source: TranscriptSource, text: string, confidence = 0.9) => TranscriptEvent.final(text, source, confidence, 0, 900);

const lines = () =>
  Array.from(document.querySelectorAll("#transcript-body > p.transcript-line"), (p) => ({
    text: p.textContent,
    open: p.classList.contains("transcript-line--partial"),
    final: p.getAttribute("data-final") === "true",
  }));

beforeEach(() => {
  document.body.innerHTML = '<div id="transcript-body"><p class="empty-state">aguardando sessão</p></div>';
});
afterEach(() => {
  setEchoDetectedHandler(null);
  vi.restoreAllMocks();
});

async function started(options?: Parameters<ReturnType<typeof bridgeWithFakes>["bridge"]["start"]>[0]) {
  const fakes = bridgeWithFakes();
  await fakes.bridge.start(options);
  return fakes;
}

describe("starting and stopping", () => {
  it("connects the microphone before the computer audio, then listens to frames and starts capture", async () => {
    const fakes = bridgeWithFakes();
    fakes.holdStarts("mic");
    const starting = fakes.bridge.start();
    await vi.waitFor(() => expect(fakes.latest("mic")?.state).toBe("starting"));
    expect([fakes.latest("system"), fakes.host.commands, fakes.host.frameListeners]).toEqual([undefined, [], 0]);
    fakes.latest("mic")!.open();
    await starting;
    expect(fakes.live()).toEqual(["mic", "system"]);
    expect([fakes.host.commands, fakes.host.frameListeners]).toEqual([["start_capture"], 1]);
  });

  it("conditions each frame of an active source into one 16 kHz block and drops inactive sources and unusable frames", async () => {
    const fakes = await started({ sources: ["system"] });
    const samples = Array.from({ length: 960 }, (_, i) => (i % 2 === 0 ? 0.5 : 0.25));
    fakes.host.emitFrame({ samples, sampleRate: 48000, channels: 2, source: "system", timestampMs: 10 });
    // The shell's own form of the same frame: the floats in a Float32Array.
    fakes.host.emitFrame({ samples: Float32Array.from(samples), sampleRate: 48000, channels: 2, source: "system", timestampMs: 20 });
    fakes.host.emitFrame({ samples, sampleRate: 48000, channels: 2, source: "microphone", timestampMs: 10 });
    fakes.host.emitFrame({ nada: true });
    fakes.host.emitFrame({ samples, sampleRate: 0, channels: 2, source: "system", timestampMs: 20 });
    const pushed = fakes.latest("system")!.pushed;
    expect(pushed).toHaveLength(2);
    expect(pushed[1].samples).toEqual(pushed[0].samples);
    const [block] = pushed;
    expect(block.sampleRateHz).toBe(16000);
    expect(block.samples).toHaveLength(160);
    expect(block.samples[0]).toBe(Math.trunc(0.375 * 32767));
    expect(fakes.latest("mic")).toBeUndefined();
  });

  it("stops sending a source's quiet frames once 1.5 s of them have followed speech", async () => {
    const fakes = await started({ sources: ["system"] });
    const frame = (level: number) => ({ samples: new Array(960).fill(level), sampleRate: 48000, channels: 2, source: "system" });
    for (const level of [0.5, ...Array<number>(160).fill(0), 0.5]) fakes.host.emitFrame(frame(level));
    const sent = fakes.latest("system")!.pushed.map((b) => b.samples[0]);
    expect(sent).toEqual([16383, ...Array<number>(150).fill(0), 16383]);
  });

  it.each([
    ["no sources while the microphone is off", { mic: false }, undefined, ["system"]],
    ["sources named while the microphone is off", { mic: false }, ["mic", "system"], ["mic", "system"]],
    ["only the computer audio", { mic: true }, ["system"], ["system"]],
  ] as const)("start with %s", async (_name, enabled, sources, live) => {
    const fakes = bridgeWithFakes();
    if (enabled.mic === false) await fakes.bridge.setSourceEnabled("mic", false);
    await fakes.bridge.start(sources ? { sources: [...sources] } : {});
    expect(fakes.live()).toEqual(live);
  });

  it("adds and removes a source while running, keeping capture as it is", async () => {
    const fakes = await started({ sources: ["system"] });
    await fakes.bridge.setSourceEnabled("mic", true);
    expect(fakes.live()).toEqual(["system", "mic"]);
    await fakes.bridge.setSourceEnabled("system", false);
    expect(fakes.live()).toEqual(["mic"]);
    expect(fakes.host.commands).toEqual(["start_capture"]);
    await fakes.bridge.stop();
    await fakes.bridge.start();
    expect(fakes.live()).toEqual(["mic"]);
  });

  it("stops everything before starting again", async () => {
    const fakes = await started();
    const first = [...fakes.engines];
    await fakes.bridge.start({ perfil: "midia" });
    expect(fakes.host.commands).toEqual(["start_capture", "stop_capture", "start_capture"]);
    expect(first.map((e) => e.state)).toEqual(["stopped", "stopped"]);
    expect([fakes.live(), fakes.host.frameListeners]).toEqual([["mic", "system"], 1]);
  });

  it("raises an engine's failure with nothing listening or capturing, and cleans up at the next stop", async () => {
    const fakes = bridgeWithFakes();
    fakes.holdStarts("system");
    const starting = fakes.bridge.start();
    await vi.waitFor(() => expect(fakes.latest("system")?.state).toBe("starting"));
    const failure = new SttTokenError(new Error("402"));
    fakes.latest("system")!.open(failure);
    await expect(starting).rejects.toBe(failure);
    expect([fakes.live(), fakes.host.commands, fakes.host.frameListeners]).toEqual([["mic"], [], 0]);
    await fakes.bridge.stop();
    expect([fakes.live(), fakes.host.commands]).toEqual([[], ["stop_capture"]]);
  });

  it("logs a failing stop_capture and still stops the rest", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const fakes = await started();
    fakes.host.failCommand("stop_capture", "worker de captura não respondeu");
    await fakes.bridge.stop();
    expect(warn).toHaveBeenCalledWith("[veloro] falha ao parar audio_bridge::stop_capture:", "worker de captura não respondeu");
    expect([fakes.live(), fakes.host.frameListeners]).toEqual([[], 0]);
  });

  it("switches mode by restarting running engines, and only records it while idle", async () => {
    const fakes = await started();
    await fakes.bridge.switchMode("cloud");
    expect(fakes.engines).toHaveLength(2);
    await fakes.bridge.switchMode("local");
    expect(fakes.engines.map((e) => `${e.source}:${e.mode}:${e.state}`)).toEqual(["mic:cloud:stopped", "system:cloud:stopped", "mic:local:running", "system:local:running"]);
    await fakes.bridge.stop();
    await fakes.bridge.switchMode("cloud");
    expect(fakes.engines).toHaveLength(4);
    await fakes.bridge.start();
    expect(fakes.engines.slice(4).map((e) => e.mode)).toEqual(["cloud", "cloud"]);
  });
});

// Whatever overtakes a start, the end state must be: capture stopped, no
// frame listener, every engine the start opened stopped.
describe("operations that overlap a start", () => {
  it.each([
    ["a stop while the microphone is connecting", "mic", "stop"],
    ["a stop while capture is starting", "capture", "stop"],
    ["a new start while the microphone is connecting", "mic", "start"],
    ["a new start while capture is starting", "capture", "start"],
  ] as const)("%s", async (_name, waitingOn, overtaker) => {
    const fakes = bridgeWithFakes();
    if (waitingOn === "mic") fakes.holdStarts("mic");
    const release = waitingOn === "capture" ? fakes.host.holdCommand("start_capture") : () => {};
    const first = fakes.bridge.start();
    await vi.waitFor(() => expect(waitingOn === "mic" ? fakes.latest("mic")?.state : fakes.host.commands.at(-1)).toBe(waitingOn === "mic" ? "starting" : "start_capture"));
    const firstEngines = [...fakes.engines];
    const second = overtaker === "stop" ? fakes.bridge.stop() : fakes.bridge.start({ sources: ["system"] });
    release();
    await expect(first).rejects.toBeInstanceOf(SttStartCancelledError);
    await second;
    expect(firstEngines.every((e) => e.state === "stopped")).toBe(true);
    if (overtaker === "stop") {
      expect([fakes.live(), fakes.host.frameListeners, fakes.host.commands.at(-1)]).toEqual([[], 0, "stop_capture"]);
    } else {
      expect([fakes.live(), fakes.host.frameListeners, fakes.host.commands.at(-1)]).toEqual([["system"], 1, "start_capture"]);
    }
  });

  it.each([
    ["switching the connecting microphone off", "mic", false, ["system"]],
    ["switching the microphone on while stopping", "stop", true, []],
  ] as const)("%s", async (_name, during, enabled, live) => {
    const fakes = bridgeWithFakes();
    if (during === "mic") fakes.holdStarts("mic");
    else await fakes.bridge.start({ sources: ["system"] });
    const operation = during === "mic" ? fakes.bridge.start() : fakes.bridge.stop();
    const toggled = fakes.bridge.setSourceEnabled("mic", enabled);
    if (during === "mic") {
      await vi.waitFor(() => expect(fakes.latest("mic")?.state).toBe("starting"));
      fakes.latest("mic")!.open();
    }
    await Promise.all([operation, toggled]);
    expect(fakes.live()).toEqual(live);
    expect(fakes.host.frameListeners).toBe(live.length > 0 ? 1 : 0);
  });
});

describe("the live transcript", () => {
  it("writes one line per utterance, open while partial and final afterwards, and removes the placeholder", async () => {
    const fakes = await started();
    const mic = fakes.latest("mic")!;
    const system = fakes.latest("system")!;
    mic.emit(partial("mic", "eu acho"));
    system.emit(partial("system", "bom"));
    mic.emit(partial("mic", "eu acho que sim", 0.4));
    system.emit(final("system", "bom dia"));
    expect(document.querySelector(".empty-state")).toBeNull();
    expect(lines()).toEqual([
      { text: "você eu acho que sim ⚠", open: true, final: false },
      { text: "eles bom dia", open: false, final: true },
    ]);
    mic.emit(final("mic", "eu acho que sim"));
    mic.emit(partial("mic", "e você"));
    mic.emit(TranscriptEvent.partial("   ", "mic", 1, 0, 1));
    expect(lines().map((l) => [l.text, l.open])).toEqual([
      ["você eu acho que sim", false],
      ["eles bom dia", false],
      ["você e você", true],
    ]);
    expect(document.querySelector(".t-speaker")?.textContent).toBe("você");
  });

  it("shows text from a socket as text, never as markup", async () => {
    const fakes = await started();
    fakes.latest("system")!.emit(final("system", "<img src=x onerror=alert(1)>"));
    expect(document.querySelector("#transcript-body img")).toBeNull();
    expect(lines()[0].text).toBe("eles <img src=x onerror=alert(1)>");
  });

  it("on stop closes the open lines and keeps their text, without the mark, in the rolling transcript", async () => {
    const fakes = await started();
    fakes.latest("mic")!.emit(partial("mic", "quase terminei", 0.3));
    fakes.latest("system")!.emit(final("system", "ok"));
    await fakes.bridge.stop();
    expect(lines().map((l) => [l.text, l.final])).toEqual([
      ["você quase terminei ⚠", true],
      ["eles ok", true],
    ]);
    expect(fakes.bridge.rollingTranscript()).toBe("eles: ok\nvocê: quase terminei");
    await fakes.bridge.start();
    fakes.latest("mic")!.emit(partial("mic", "de novo"));
    expect(lines()).toHaveLength(3);
  });

  it.each([
    [0, true],
    [900, true],
    [901, false],
  ])("a source is speaking %i ms after its partial: %s", async (elapsed, speaking) => {
    const fakes = await started();
    fakes.latest("mic")!.emit(partial("mic", "falando"));
    fakes.advance(elapsed);
    expect([fakes.bridge.isSpeaking("mic"), fakes.bridge.isSpeaking("system")]).toEqual([speaking, false]);
    fakes.latest("mic")!.emit(final("mic", "falando"));
    expect(fakes.bridge.isSpeaking("mic")).toBe(false);
  });
});

describe("echo of the loudspeaker in the microphone", () => {
  const sentence = "Amanhã a reunião começa às nove horas";

  it.each([
    ["the same words, other case and no accents, within 8 s", "amanha a REUNIAO comeca as nove horas", 7000, true],
    ["a short phrase taken from the sentence", "a reunião começa às nove", 1000, true],
    ["the same words after 9 s", sentence, 9000, false],
    ["fewer than 12 letters", "nove horas", 0, false],
    ["other words", "eu prefiro amanhã à tarde, se der", 0, false],
  ])("%s", async (_name, micText, after, echo) => {
    const onEcho = vi.fn();
    setEchoDetectedHandler(onEcho);
    const fakes = await started();
    fakes.latest("system")!.emit(final("system", sentence));
    fakes.advance(after);
    fakes.latest("mic")!.emit(partial("mic", micText));
    fakes.latest("mic")!.emit(final("mic", micText));
    expect(lines().some((l) => l.text?.startsWith("você"))).toBe(!echo);
    expect(onEcho).toHaveBeenCalledTimes(echo ? 1 : 0);
    expect(fakes.bridge.rollingTranscript()).toContain(`você: ${micText}`);
  });

  it("is reported once until the rolling transcript is cleared", async () => {
    const onEcho = vi.fn();
    setEchoDetectedHandler(onEcho);
    const fakes = await started();
    const echoTwice = () => {
      for (let i = 0; i < 2; i++) {
        fakes.latest("system")!.emit(final("system", sentence));
        fakes.latest("mic")!.emit(final("mic", sentence));
      }
    };
    echoTwice();
    await fakes.bridge.stop();
    await fakes.bridge.start();
    echoTwice();
    expect(onEcho).toHaveBeenCalledOnce();
    fakes.bridge.clearRollingTranscript();
    echoTwice();
    expect(onEcho).toHaveBeenCalledTimes(2);
  });
});

describe("the rolling transcript", () => {
  it.each([
    ["4 s apart", 4000, ["eles: um", LONG_PAUSE_MARKER, "eles: dois"]],
    ["3 s apart", 3000, ["eles: um", "eles: dois"]],
  ])("two system finals %s", async (_name, gap, expected) => {
    const fakes = await started();
    fakes.latest("system")!.emit(final("system", "um"));
    fakes.advance(gap);
    fakes.latest("mic")!.emit(final("mic", "ahn"));
    fakes.latest("system")!.emit(final("system", "dois"));
    expect(fakes.bridge.rollingTranscript().split("\n").filter((l) => !l.startsWith("você"))).toEqual(expected);
  });

  it("puts no marker before the first system final after a clearing", async () => {
    const fakes = await started();
    fakes.latest("system")!.emit(final("system", "um"));
    fakes.bridge.clearRollingTranscript();
    fakes.advance(10_000);
    fakes.latest("system")!.emit(final("system", "dois"));
    expect(fakes.bridge.rollingTranscript()).toBe("eles: dois");
  });

  it("keeps the last 200 lines, a marker included", async () => {
    const fakes = await started();
    for (let i = 1; i <= 201; i++) fakes.latest("mic")!.emit(final("mic", `linha ${i}`));
    expect(fakes.bridge.rollingTranscript().split("\n")).toHaveLength(200);
    expect(fakes.bridge.rollingTranscript().startsWith("você: linha 2\n")).toBe(true);
    fakes.latest("system")!.emit(final("system", "um"));
    fakes.advance(4000);
    fakes.latest("system")!.emit(final("system", "dois"));
    const rolled = fakes.bridge.rollingTranscript().split("\n");
    expect([rolled.length, rolled.at(-2), rolled[0]]).toEqual([200, LONG_PAUSE_MARKER, "você: linha 5"]);
  });

  it("remembers a low confidence for the next ten finals", async () => {
    const fakes = await started();
    const system = fakes.latest("system")!;
    expect(fakes.bridge.hasRecentLowConfidence()).toBe(false);
    system.emit(final("system", "incerto", 0.59));
    const seen = [];
    for (let i = 0; i < 10; i++) {
      seen.push(fakes.bridge.hasRecentLowConfidence());
      system.emit(final("system", `certo ${i}`, 0.6));
    }
    expect(seen).toEqual(Array(10).fill(true));
    expect(fakes.bridge.hasRecentLowConfidence()).toBe(false);
  });
});

describe("cut reports", () => {
  it("passes on the first cut after a start and the first after the next", async () => {
    const fakes = await started();
    const cuts: string[] = [];
    fakes.bridge.onCorte((motivo) => cuts.push(motivo));
    fakes.latest("system")!.cut("trial_esgotado");
    fakes.latest("mic")!.cut("creditos_insuficientes");
    await fakes.bridge.start();
    fakes.latest("mic")!.cut("sessao_encerrada");
    expect(cuts).toEqual(["trial_esgotado", "sessao_encerrada"]);
  });
});

describe("what the page reads off the transcript", () => {
  const loud = (source: string) => ({ samples: Array.from({ length: 480 }, (_, i) => (i % 2 ? 0.4 : -0.4)), sampleRate: 48000, channels: 1, source });

  it("measures each utterance from its last captured speech to its final text, once", async () => {
    const fakes = await started();
    const latencies: number[] = [];
    fakes.bridge.onSttLatency((ms) => latencies.push(ms));
    fakes.host.emitFrame(loud("system"));
    fakes.advance(300);
    fakes.host.emitFrame(loud("system"));
    fakes.latest("system")!.emit(partial("system", "bom"));
    fakes.advance(850);
    fakes.latest("system")!.emit(final("system", "bom dia"));
    fakes.advance(100);
    fakes.latest("system")!.emit(final("system", "de novo, sem áudio novo"));
    expect(latencies).toEqual([850]);
  });

  it("hands every shown event on, and no echo", async () => {
    const fakes = await started();
    const seen: string[] = [];
    fakes.bridge.onTranscript((event) => seen.push(`${event.source}:${event.text}:${event.isFinal}`));
    fakes.latest("system")!.emit(partial("system", "vamos começar a reunião"));
    fakes.latest("system")!.emit(final("system", "vamos começar a reunião"));
    fakes.latest("mic")!.emit(final("mic", "vamos começar a reunião"));
    expect(seen).toEqual(["system:vamos começar a reunião:false", "system:vamos começar a reunião:true"]);
  });
});
