// Installed in the page before its scripts run: stands in for the host's
// bridge with the two capture commands and the frame event, and lets the
// test play a recording as the host emits frames, 10 ms at a time.
export function installFakeShell(): void {
  type Handler = (payload: unknown) => void;
  const handlers = new Map<string, Set<Handler>>();
  const commands: string[] = [];
  let timestampMs = 0;
  let recording: number[] = [];
  const host = {
    commands,
    listeners: (event: string) => handlers.get(event)?.size ?? 0,
    // Handed over once, so playing it later costs no transfer from the test.
    load(samples: number[]) {
      recording = samples;
    },
    play(source: string, gain: number, frameSamples: number) {
      for (let offset = 0; offset + frameSamples <= recording.length; offset += frameSamples) {
        const samples = recording.slice(offset, offset + frameSamples).map((s) => s * gain);
        const payload = { samples, sampleRate: 48000, channels: 2, source, timestampMs };
        timestampMs += 10;
        for (const handler of handlers.get("audio://frame") ?? []) handler(payload);
      }
    },
  };
  Object.assign(window, {
    __fakeHost: host,
    __veloroShell: {
      async invoke(command: string) {
        commands.push(command);
        if (command === "start_capture" || command === "stop_capture") return null;
        throw `comando desconhecido: ${command}`;
      },
      async listen(event: string, handler: Handler) {
        if (!handlers.has(event)) handlers.set(event, new Set());
        handlers.get(event)!.add(handler);
        return () => handlers.get(event)!.delete(handler);
      },
      window: { label: "overlay", show: async () => {}, hide: async () => {}, minimize: async () => {}, close: async () => {} },
      registerShortcut: async () => {},
    },
  });
}
