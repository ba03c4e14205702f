// Installed in the page before its scripts run: stands in for the host's
// bridge. It answers the overlay's window commands, records every call, and
// lets the test play a recording as the host emits frames, 10 ms at a time,
// once the page has asked for capture, as the host does.
export interface FakeShellOptions {
  stealthState: string | null;
  loggedIn: boolean;
  // Whether the system has voice typing; a Linux desktop has none.
  dictation?: boolean;
}

export function installFakeShell(options: FakeShellOptions = { stealthState: "excluded", loggedIn: true }): void {
  type Handler = (payload: unknown) => void;
  const handlers = new Map<string, Set<Handler>>();
  const commands: { command: string; args: unknown }[] = [];
  const windowCalls: string[] = [];
  const shortcuts = new Map<string, (event: { state: string }) => void>();
  let timestampMs = 0;
  let recording: number[] = [];
  const emit = (event: string, payload: unknown) => {
    for (const handler of handlers.get(event) ?? []) handler(payload);
  };
  let checkoutWindow: Window | null = null;
  let capturing = false;
  const captureWaiters: (() => void)[] = [];
  const whenCapturing = () => new Promise<void>((resolve) => (capturing ? resolve() : captureWaiters.push(resolve)));
  const answers: Record<string, (args: unknown) => unknown> = {
    start_capture: () => {
      capturing = true;
      for (const wake of captureWaiters.splice(0)) wake();
      return null;
    },
    stop_capture: () => {
      capturing = false;
      return null;
    },
    get_stealth_state: () => options.stealthState,
    is_logged_in: () => options.loggedIn,
    show_overlay: () => null,
    set_interactive_rects: () => null,
    set_pointer_lock: () => null,
    open_external: () => null,
    start_session: () => ({ started_at_ms: Date.now() }),
    end_session: () => ({ ended_at_ms: Date.now() }),
    // The payment page opens as a second browser page the test can act on.
    open_checkout_window: (args) => {
      checkoutWindow = window.open(String((args as { url?: unknown }).url), "checkout");
      return "excluded";
    },
    is_dictation_available: () => options.dictation ?? false,
    is_software_rendering: () => false,
    start_windows_dictation: () => null,
    capture_screenshot_mock: () => ({ mock_note: "[MOCK] Nenhuma captura de tela real foi feita." }),
    close_checkout_window: () => {
      checkoutWindow?.close();
      checkoutWindow = null;
      return null;
    },
  };
  const host = {
    commands,
    windowCalls,
    emit,
    listeners: (event: string) => handlers.get(event)?.size ?? 0,
    shortcuts: () => [...shortcuts.keys()],
    // The system-wide keys pressed and let go, as the host reports them.
    press(accelerator: string) {
      shortcuts.get(accelerator)?.({ state: "Pressed" });
      shortcuts.get(accelerator)?.({ state: "Released" });
    },
    // Handed over once, so playing it later costs no transfer from the test.
    load(samples: number[]) {
      recording = samples;
    },
    async play(source: string, gain: number, frameSamples: number) {
      await whenCapturing();
      for (let offset = 0; offset + frameSamples <= recording.length; offset += frameSamples) {
        const samples = recording.slice(offset, offset + frameSamples).map((s) => s * gain);
        emit("audio://frame", { samples, sampleRate: 48000, channels: 2, source, timestampMs });
        timestampMs += 10;
      }
    },
    // As the host captures: one frame for every 10 ms of the page's clock,
    // of the recording at a gain or of silence, until the part is over.
    async playLive(source: string, part: { gain: number } | { silenceSec: number }, frameSamples: number): Promise<void> {
      await whenCapturing();
      const frames: number[][] = [];
      if ("silenceSec" in part) {
        const silent = new Array<number>(frameSamples).fill(0);
        for (let i = 0; i < part.silenceSec * 100; i++) frames.push(silent);
      } else {
        for (let offset = 0; offset + frameSamples <= recording.length; offset += frameSamples) {
          frames.push(recording.slice(offset, offset + frameSamples).map((s) => s * part.gain));
        }
      }
      return new Promise((resolve) => {
        const started = performance.now();
        let sent = 0;
        const pace = setInterval(() => {
          const due = Math.min(frames.length, Math.floor((performance.now() - started) / 10));
          for (; sent < due; sent++) {
            emit("audio://frame", { samples: frames[sent], sampleRate: 48000, channels: 2, source, timestampMs });
            timestampMs += 10;
          }
          if (sent === frames.length) {
            clearInterval(pace);
            resolve();
          }
        }, 20);
      });
    },
  };
  const windowCall = (name: string) => async () => {
    windowCalls.push(name);
  };
  Object.assign(window, {
    __fakeHost: host,
    __veloroShell: {
      async invoke(command: string, args: unknown = {}) {
        commands.push({ command, args });
        const answer = answers[command];
        if (!answer) throw `comando desconhecido: ${command}`;
        return answer(args);
      },
      async listen(event: string, handler: Handler) {
        if (!handlers.has(event)) handlers.set(event, new Set());
        handlers.get(event)!.add(handler);
        return () => handlers.get(event)!.delete(handler);
      },
      window: { label: "overlay", show: windowCall("show"), hide: windowCall("hide"), minimize: windowCall("minimize"), close: windowCall("close") },
      registerShortcut: async (accelerator: string, handler: (event: { state: string }) => void) => {
        shortcuts.set(accelerator, handler);
      },
    },
  });
}

export interface FakeHost {
  commands: { command: string; args: unknown }[];
  windowCalls: string[];
  emit(event: string, payload: unknown): void;
  listeners(event: string): number;
  shortcuts(): string[];
  press(accelerator: string): void;
  load(samples: number[]): void;
  play(source: string, gain: number, frameSamples: number): Promise<void>;
  playLive(source: string, part: { gain: number } | { silenceSec: number }, frameSamples: number): Promise<void>;
}
