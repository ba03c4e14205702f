// The bridge's tests drive real managers whose engines are these fakes, and
// a fake host with start_capture, stop_capture and the frame event.
import { ListenerSet } from "../events/listenerSet";
import type { CorteMotivo } from "../gateway/types";
import type { SttEngine, TranscriptListener } from "./engine";
import { SttStartCancelledError } from "./errors";
import { TranscriptionManager } from "./manager";
import { createSttBridge, type SttBridge } from "./sttBridge";
import type { AudioChunk, TranscriptEvent, TranscriptSource } from "./transcriptEvent";

export class FakeEngine implements SttEngine {
  state: "new" | "starting" | "running" | "failed" | "stopped" = "new";
  readonly pushed: AudioChunk[] = [];
  private readonly listeners = new ListenerSet<[TranscriptEvent]>();
  private finishStart: (() => void) | null = null;
  private failStart: ((error: unknown) => void) | null = null;

  constructor(
    readonly source: TranscriptSource,
    readonly mode: string,
    readonly cut: (motivo: CorteMotivo) => void,
    private readonly hold: boolean,
  ) {}

  start(): Promise<void> {
    this.state = "starting";
    if (!this.hold) {
      this.state = "running";
      return Promise.resolve();
    }
    return new Promise((resolve, reject) => {
      this.finishStart = () => {
        this.state = "running";
        resolve();
      };
      this.failStart = reject;
    });
  }

  // Completes a held start, or fails it with the given error.
  open(error?: unknown): void {
    if (error === undefined) {
      this.finishStart?.();
    } else {
      this.state = "failed";
      this.failStart?.(error);
    }
  }

  async stop(): Promise<void> {
    if (this.state === "starting") this.failStart?.(new SttStartCancelledError());
    this.state = "stopped";
  }

  pushAudio(chunk: AudioChunk): void {
    if (this.state === "running") this.pushed.push(chunk);
  }

  onTranscript(listener: TranscriptListener): () => void {
    return this.listeners.add(listener);
  }

  emit(event: TranscriptEvent): void {
    this.listeners.emit(event);
  }
}

export interface FakeHost {
  commands: string[];
  frameListeners: number;
  emitFrame(payload: unknown): void;
  holdCommand(command: string): () => void;
  failCommand(command: string, text: string): void;
}

export function bridgeWithFakes() {
  const engines: FakeEngine[] = [];
  const held = new Set<TranscriptSource>();
  const frameHandlers = new ListenerSet<[unknown]>();
  const heldCommands = new Map<string, Promise<void>>();
  const failures = new Map<string, string>();
  let clock = 1_000_000;
  const host: FakeHost = {
    commands: [],
    get frameListeners() {
      return frameHandlers.size;
    },
    emitFrame: (payload) => frameHandlers.emit(payload),
    holdCommand(command) {
      let release = () => {};
      heldCommands.set(command, new Promise((resolve) => (release = resolve)));
      return () => {
        heldCommands.delete(command);
        release();
      };
    },
    failCommand: (command, text) => failures.set(command, text),
  };
  const bridge: SttBridge = createSttBridge(
    { sttToken: () => Promise.reject(new Error("sem gateway nos testes do controlador")) },
    {
      invoke: async (command) => {
        host.commands.push(command);
        await heldCommands.get(command);
        const failure = failures.get(command);
        if (failure !== undefined) throw failure;
        return null;
      },
      listen: async (event, handler) => {
        if (event !== "audio://frame") throw new Error(`evento inesperado ${event}`);
        const remove = frameHandlers.add(handler);
        return () => {
          remove();
        };
      },
      createManager: (source, cut) =>
        new TranscriptionManager((mode) => {
          const engine = new FakeEngine(source, mode, cut, held.has(source));
          engines.push(engine);
          return engine;
        }),
      now: () => clock,
      // The page's markup is in place before each test makes its bridge.
      transcriptBody: document.getElementById("transcript-body"),
    },
  );
  return {
    bridge,
    host,
    engines,
    // Engines of this source created from now on wait for open().
    holdStarts: (source: TranscriptSource) => held.add(source),
    latest: (source: TranscriptSource) => engines.filter((e) => e.source === source).at(-1),
    live: () => engines.filter((e) => e.state === "running" || e.state === "starting").map((e) => e.source),
    advance: (ms: number) => (clock += ms),
  };
}
