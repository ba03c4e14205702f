import { setTimeout as delay } from "node:timers/promises";

const frame = (value) => `data: ${JSON.stringify(value)}\n\n`;

// Streams the answer in the gateway's server-sent-events lines, a chunk of
// `wordsPerChunk` words every `wordDelayMs`, ending with a chunk that
// carries the finish reason and "[DONE]".
export async function streamChat(res, text, { wordDelayMs = 0, wordsPerChunk = 1 } = {}) {
  res.writeHead(200, {
    "Content-Type": "text/event-stream; charset=utf-8",
    "Cache-Control": "no-cache",
    Connection: "keep-alive",
  });
  let gone = false;
  res.on("close", () => {
    gone = true;
  });
  res.write(": gateway local\n\n");
  const words = text.split(" ");
  const step = Math.max(1, Math.min(wordsPerChunk, words.length));
  for (let start = 0; start < words.length; start += step) {
    if (gone) return;
    const end = Math.min(start + step, words.length);
    const content = words.slice(start, end).join(" ") + (end === words.length ? "" : " ");
    res.write(frame({ delta: { content }, finishReason: null }));
    if (wordDelayMs > 0) await delay(wordDelayMs);
  }
  if (gone) return;
  res.write(frame({ delta: {}, finishReason: "stop" }));
  res.end("data: [DONE]\n\n");
}
