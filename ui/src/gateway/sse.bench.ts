import { createParser } from "eventsource-parser";
import { bench, describe } from "vitest";
import { parseSseStream } from "./sse";

// About 1 MB of chat chunks, with accents and emoji so reads split
// characters, handed over in 64-byte reads as a slow network would.
const READ_BYTES = 64;

function sseInput(): Uint8Array {
  const lines: string[] = [": gateway\n\n"];
  let size = 0;
  for (let i = 0; size < 1024 * 1024; i++) {
    const line = `data: ${JSON.stringify({ delta: { content: `palavra ${i} — ação 🎯 ` }, finishReason: null })}\n\n`;
    lines.push(line);
    size += line.length;
  }
  lines.push("data: [DONE]\n\n");
  return new TextEncoder().encode(lines.join(""));
}

const input = sseInput();

function body(): ReadableStream<Uint8Array> {
  let offset = 0;
  return new ReadableStream({
    pull(controller) {
      if (offset >= input.length) return controller.close();
      controller.enqueue(input.subarray(offset, offset + READ_BYTES));
      offset += READ_BYTES;
    },
  });
}

let sink = 0;

describe(`SSE reader, ${(input.length / 1024 / 1024).toFixed(2)} MB in ${READ_BYTES}-byte reads`, () => {
  bench("parseSseStream", async () => {
    for await (const chunk of parseSseStream<{ delta: { content?: string } }>(body())) {
      sink += chunk.delta.content?.length ?? 0;
    }
  });

  // The same work done with eventsource-parser: streaming decode, one event
  // per data line, JSON parse of each payload.
  bench("eventsource-parser (baseline)", async () => {
    const decoder = new TextDecoder();
    const parser = createParser({
      onEvent(event) {
        if (event.data === "[DONE]") return;
        const chunk = JSON.parse(event.data) as { delta: { content?: string } };
        sink += chunk.delta.content?.length ?? 0;
      },
    });
    const reader = body().getReader();
    for (let read = await reader.read(); !read.done; read = await reader.read()) {
      parser.feed(decoder.decode(read.value, { stream: true }));
    }
    parser.feed(decoder.decode());
  });
});
