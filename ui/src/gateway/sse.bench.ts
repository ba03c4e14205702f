import { createParser } from "eventsource-parser";
import { EventSourceParserStream } from "eventsource-parser/stream";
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

// Long runs: the machines are small and shared, and short runs swing widely.
const options = { time: 4000, warmupTime: 1000 };

describe(`SSE reader, ${(input.length / 1024 / 1024).toFixed(2)} MB in ${READ_BYTES}-byte reads`, () => {
  bench("parseSseStream", async () => {
    for await (const chunk of parseSseStream<{ delta: { content?: string } }>(body())) {
      sink += chunk.delta.content?.length ?? 0;
    }
  }, options);

  // The same work done with eventsource-parser's callback parser: streaming
  // decode, one event per data line, JSON parse of each payload.
  bench("eventsource-parser callback (baseline)", async () => {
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
  }, options);

  // The like-for-like form: its streams API, read one event at a time just as
  // callers read our async sequence.
  bench("eventsource-parser stream (baseline)", async () => {
    // The DOM typings declare the decoder's input as any BufferSource, which
    // TypeScript will not match against a stream of Uint8Array.
    const decode = new TextDecoderStream() as unknown as ReadableWritablePair<string, Uint8Array>;
    const reader = body().pipeThrough(decode).pipeThrough(new EventSourceParserStream()).getReader();
    for (let read = await reader.read(); !read.done; read = await reader.read()) {
      if (read.value.data === "[DONE]") continue;
      const chunk = JSON.parse(read.value.data) as { delta: { content?: string } };
      sink += chunk.delta.content?.length ?? 0;
    }
  }, options);
});
