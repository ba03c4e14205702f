// One JSON line per event on stdout. Fields are chosen by the caller and
// never hold a token, key, code or body: only routes, statuses, times, ids.

export type Logger = (level: "info" | "warn" | "error", msg: string, fields?: Record<string, unknown>) => void;

export const jsonLogger =
  (write: (line: string) => void = (line) => process.stdout.write(line)): Logger =>
  (level, msg, fields = {}) =>
    write(`${JSON.stringify({ time: new Date().toISOString(), level, msg, ...fields })}\n`);

export const silentLogger: Logger = () => {};
