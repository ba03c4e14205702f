// Reader for the gateway's streamed responses. Deliberately not EventSource:
// every "data:" line stands alone as one JSON chunk (lines are never joined
// into one event), and "[DONE]" drops the rest of the piece it arrived in.

const DONE = Symbol("done");
const SKIP = Symbol("skip");

// A line ends at a line feed, a carriage return, or both together. A return
// that ends one read and a feed that starts the next make an extra blank
// line, which is ignored like every blank line.
const LINE_END = /\r\n|\r|\n/g;

function readLine(raw: string): unknown {
  const line = raw.trim();
  if (!line.startsWith("data:")) return SKIP;
  const payload = line.slice(5).trim();
  if (payload === "") return SKIP;
  if (payload === "[DONE]") return DONE;
  try {
    const chunk: unknown = JSON.parse(payload);
    // No consumer can read a null chunk.
    return chunk === null ? SKIP : chunk;
  } catch {
    return SKIP;
  }
}

function completeLines(buffer: string): { lines: string[]; rest: string } {
  const lines: string[] = [];
  let start = 0;
  for (const end of buffer.matchAll(LINE_END)) {
    lines.push(buffer.slice(start, end.index));
    start = end.index + end[0].length;
  }
  return { lines, rest: buffer.slice(start) };
}

// The reader's lock is released when the sequence ends or its consumer stops
// early; the body itself is left uncancelled for whoever owns it.
export async function* parseSseStream<T = unknown>(body: ReadableStream<Uint8Array>): AsyncGenerator<T, void, undefined> {
  const reader = body.getReader();
  const decoder = new TextDecoder("utf-8");
  let buffer = "";
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      buffer += decoder.decode(value, { stream: true });
      const lines = completeLines(buffer);
      for (const line of lines.lines) {
        const chunk = readLine(line);
        if (chunk === DONE) break;
        if (chunk !== SKIP) yield chunk as T;
      }
      buffer = lines.rest;
    }
    buffer += decoder.decode();
    const last = readLine(buffer);
    if (last !== SKIP && last !== DONE) yield last as T;
  } finally {
    reader.releaseLock();
  }
}
