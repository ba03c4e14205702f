// The round timer's text: elapsed whole seconds as HH:MM:SS (hours may
// take more than two digits).
export function formatElapsed(ms: number): string {
  const total = Math.max(0, Math.floor(ms / 1000));
  const two = (n: number) => String(n).padStart(2, "0");
  return `${two(Math.floor(total / 3600))}:${two(Math.floor((total % 3600) / 60))}:${two(total % 60)}`;
}

export function timerText(startedAtMs: number | null, nowMs: number): string {
  return startedAtMs === null ? "00:00:00" : formatElapsed(nowMs - startedAtMs);
}
