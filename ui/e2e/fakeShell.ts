// Installed in the page before its scripts run: stands in for the host's
// bridge with the two capture commands and the frame event, and lets the
// test play a recording as the host emits frames, 10 ms at a time.
export function installFakeShell(): void {
  type Handler = (payload: unknown) => void;
  const handlers = new Map<string, Set<Handler>>();
  const commands: string[] = [];
  let timestampMs = 0;
  const host = {
    commands,
    listeners: (event: string) => handlers.get(event)?.size ?? 0,
    play(source: string, samples: number[], frameSamples: number) {
      for (let offset = 0; offset + frameSamples <= samples.length; offset += frameSamples) {
        const payload = { samples: samples.slice(offset, offset + frameSamples), sampleRate: 48000, channels: 2, source, timestampMs };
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
