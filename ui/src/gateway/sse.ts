// Reader for the gateway's streamed responses. Deliberately not EventSource:
// every "data:" line stands alone as one JSON chunk (lines are never joined
// into one event), and "[DONE]" drops the rest of the piece it arrived in.

const DONE = Symbol("done");
const SKIP = Symbol("skip");

function readLine(raw: string): unknown {
  const line = raw.trim();
  if (!line.startsWith("data:")) return SKIP;
  const payload = line.slice(5).trim();
  if (payload === "") return SKIP;
  if (payload === "[DONE]") return DONE;
  try {
    return JSON.parse(payload);
  } catch {
    return SKIP;
  }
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
      let start = 0;
      for (let end = buffer.indexOf("\n"); end !== -1; end = buffer.indexOf("\n", start)) {
        const chunk = readLine(buffer.slice(start, end));
        start = end + 1;
        if (chunk === DONE) {
          start = buffer.lastIndexOf("\n") + 1;
          break;
        }
        if (chunk !== SKIP) yield chunk as T;
      }
      buffer = buffer.slice(start);
    }
    buffer += decoder.decode();
    const last = readLine(buffer);
    if (last !== SKIP && last !== DONE) yield last as T;
  } finally {
    reader.releaseLock();
  }
}
