import { describe, expect, it } from "vitest";
import { parseSseStream } from "./sse";

const encoder = new TextEncoder();

// One read per piece, exactly as given, so a test decides where reads split.
function body(pieces: (string | Uint8Array)[]): ReadableStream<Uint8Array> {
  const queue = pieces.map((p) => (typeof p === "string" ? encoder.encode(p) : p));
  return new ReadableStream({
    pull(controller) {
      const next = queue.shift();
      if (next) controller.enqueue(next);
      else controller.close();
    },
  });
}

async function collect(pieces: (string | Uint8Array)[]): Promise<unknown[]> {
  const chunks: unknown[] = [];
  for await (const chunk of parseSseStream(body(pieces))) chunks.push(chunk);
  return chunks;
}

describe("parseSseStream", () => {
  it("decodes a character split between two reads once and intact", async () => {
    const bytes = encoder.encode('data: {"t":"ação ✓"}\n');
    const cut = bytes.indexOf(0xc3) + 1;
    expect(await collect([bytes.slice(0, cut), bytes.slice(cut)])).toEqual([{ t: "ação ✓" }]);
  });

  it("decodes when every byte is its own read", async () => {
    const bytes = encoder.encode('data: {"t":"olá"}\r\n\r\ndata: {"t":"mundo 🎉"}\n\n');
    expect(await collect([...bytes].map((b) => Uint8Array.of(b)))).toEqual([{ t: "olá" }, { t: "mundo 🎉" }]);
  });

  it.each([
    ["a last line without a line feed", ['data: {"n":1}\ndata: {"n":2}'], [{ n: 1 }, { n: 2 }]],
    ["a line split over reads", ['da', 'ta: {"n"', ":1}\n"], [{ n: 1 }]],
    ["no blank after the colon", ['data:{"n":1}\n'], [{ n: 1 }]],
    ["carriage returns and surrounding blanks", ['  data:  {"n":1}  \r\n'], [{ n: 1 }]],
    [
      "event names, ids, comments, empty payloads and non-JSON",
      ["event: delta\nid: 7\n: keep-alive\ndata:\ndata:   \ndata: {not json\nretry: 10\n\n"],
      [],
    ],
    ["each data line on its own, never joined", ['data: {"a":1}\ndata: {"b":2}\n\n'], [{ a: 1 }, { b: 2 }]],
    ["JSON values that are not objects", ['data: "texto"\ndata: 3\n'], ["texto", 3]],
    ["a null payload", ['data: null\ndata: {"n":1}\n'], [{ n: 1 }]],
    ["bare carriage returns as line ends", ['data: {"n":1}\rdata: {"n":2}\r\rdata: [DONE]\rdata: {"n":3}\r'], [{ n: 1 }, { n: 2 }]],
    ["a carriage return and its line feed split over reads", ['data: {"n":1}\r', '\ndata: {"n":2}\r', "\n"], [{ n: 1 }, { n: 2 }]],
  ])("handles %s", async (_case, pieces, expected) => {
    expect(await collect(pieces)).toEqual(expected);
  });

  it("drops the complete lines after [DONE] in the same read but keeps its incomplete tail", async () => {
    const chunks = await collect(['data: {"n":1}\ndata: [DONE]\ndata: {"n":2}\ndata: {"n"', ':3}\ndata: {"n":4}\n']);
    expect(chunks).toEqual([{ n: 1 }, { n: 3 }, { n: 4 }]);
  });

  it("ends quietly on a [DONE] without a final line feed", async () => {
    expect(await collect(['data: {"n":1}\ndata: [DONE]'])).toEqual([{ n: 1 }]);
  });

  it("releases the body without cancelling it when the consumer stops early", async () => {
    const stream = body(['data: {"n":1}\n', 'data: {"n":2}\n', 'data: {"n":3}\n']);
    for await (const chunk of parseSseStream(stream)) {
      expect(chunk).toEqual({ n: 1 });
      break;
    }
    expect(stream.locked).toBe(false);
    const reader = stream.getReader();
    expect(new TextDecoder().decode((await reader.read()).value)).toBe('data: {"n":2}\n');
  });
});
