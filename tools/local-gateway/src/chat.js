import { setTimeout as delay } from "node:timers/promises";

const frame = (value) => `data: ${JSON.stringify(value)}\n\n`;

// Streams the answer word by word in the gateway's server-sent-events lines,
// ending with a chunk that carries the finish reason and "[DONE]".
export async function streamChat(res, text, wordDelayMs) {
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
  for (const [index, word] of words.entries()) {
    if (gone) return;
    const content = index === words.length - 1 ? word : `${word} `;
    res.write(frame({ delta: { content }, finishReason: null }));
    if (wordDelayMs > 0) await delay(wordDelayMs);
  }
  if (gone) return;
  res.write(frame({ delta: {}, finishReason: "stop" }));
  res.end("data: [DONE]\n\n");
}
