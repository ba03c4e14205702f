import assert from "node:assert/strict";
import { once } from "node:events";
import { readFileSync } from "node:fs";
import { after, before, beforeEach, describe, it } from "node:test";
import OpenAI from "openai";
import { DEFAULT_MODEL, startLanguageStandIn } from "../src/language/index.js";
import { assertShape } from "./shape.js";

const documented = JSON.parse(readFileSync(new URL("./fixtures/openai-chat.json", import.meta.url)));

let standIn;
let client;
before(async () => {
  standIn = await startLanguageStandIn({ apiKey: "sk-chave-do-teste" });
  client = new OpenAI({ apiKey: standIn.apiKey, baseURL: standIn.baseUrl, maxRetries: 0 });
});
after(() => standIn.close());
beforeEach(() => {
  Object.assign(standIn.options, { wordDelayMs: 0, wordsPerChunk: 1, answer: undefined });
  standIn.plans.pending.length = 0;
  standIn.plans.always(undefined);
});

const question = [
  { role: "system", content: "Você é o copiloto." },
  { role: "user", content: "qual o prazo do projeto?" },
];

async function rawStream(body) {
  const response = await fetch(`${standIn.baseUrl}/chat/completions`, {
    method: "POST",
    headers: { Authorization: `Bearer ${standIn.apiKey}`, "Content-Type": "application/json" },
    body: JSON.stringify({ model: DEFAULT_MODEL, messages: question, stream: true, ...body }),
  });
  return response.text();
}

describe("the official client against the stand-in", () => {
  it("gets a deterministic, honest completion in the documented shape", async () => {
    const completion = await client.chat.completions.create({ model: DEFAULT_MODEL, messages: question });
    assertShape(JSON.parse(JSON.stringify(completion)), documented.completion);
    const again = await client.chat.completions.create({ model: DEFAULT_MODEL, messages: question });
    assert.equal(completion.choices[0].message.content, again.choices[0].message.content);
    assert.match(completion.choices[0].message.content, /Recebi 2 mensagem\(ns\).*Última mensagem: “qual o prazo do projeto\?”/);
    assert.equal(completion.usage.total_tokens, completion.usage.prompt_tokens + completion.usage.completion_tokens);
  });

  it("streams the same text in chunks, with usage when asked, ending in [DONE]", async () => {
    const { choices } = await client.chat.completions.create({ model: DEFAULT_MODEL, messages: question });
    const stream = await client.chat.completions.create({ model: DEFAULT_MODEL, messages: question, stream: true, stream_options: { include_usage: true } });
    const chunks = [];
    for await (const chunk of stream) chunks.push(JSON.parse(JSON.stringify(chunk)));
    assertShape(chunks[0], { ...documented.firstChunk, usage: null });
    assertShape(chunks.at(-1), documented.usageChunk);
    assert.equal(chunks.at(-2).choices[0].finish_reason, "stop");
    const text = chunks.map((c) => c.choices[0]?.delta.content ?? "").join("");
    assert.equal(text, choices[0].message.content);
    assert.equal(chunks.length, text.split(" ").length + 3);

    const raw = await rawStream({});
    assert.ok(raw.endsWith("data: [DONE]\n\n"));
    assert.ok(!raw.includes('"usage"'), "no usage field unless asked");
  });

  it("lists its models and refuses an unknown one", async () => {
    const page = await client.models.list();
    assert.deepEqual(page.data.map((m) => m.id), [DEFAULT_MODEL]);
    assertShape({ object: "list", data: JSON.parse(JSON.stringify(page.data)) }, documented.models);
    await assert.rejects(client.chat.completions.create({ model: "gpt-4o", messages: question }), (e) => e instanceof OpenAI.NotFoundError && e.code === "model_not_found");
  });

  it("answers the documented errors, which the client maps to its error classes", async () => {
    const wrong = new OpenAI({ apiKey: "sk-outra", baseURL: standIn.baseUrl, maxRetries: 0 });
    await assert.rejects(wrong.chat.completions.create({ model: DEFAULT_MODEL, messages: question }), (e) => {
      assert.ok(e instanceof OpenAI.AuthenticationError);
      assertShape({ error: e.error }, documented.error);
      return e.code === "invalid_api_key";
    });
    await assert.rejects(client.chat.completions.create({ model: DEFAULT_MODEL, messages: [] }), OpenAI.BadRequestError);
    for (const [plan, type, check] of [
      [{ fail: 429, retryAfter: 7 }, OpenAI.RateLimitError, (e) => e.headers.get("retry-after") === "7" && e.code === "rate_limit_exceeded"],
      [{ fail: 500 }, OpenAI.InternalServerError, (e) => e.status === 500],
      [{ fail: 503 }, OpenAI.InternalServerError, (e) => e.status === 503],
      [{ fail: 401 }, OpenAI.AuthenticationError, (e) => e.status === 401],
    ]) {
      standIn.plans.add(plan);
      await assert.rejects(client.chat.completions.create({ model: DEFAULT_MODEL, messages: question, stream: true }), (e) => e instanceof type && check(e));
    }
    assert.ok((await client.chat.completions.create({ model: DEFAULT_MODEL, messages: question })).choices[0].message.content, "a plan serves one request");
  });

  it("answers a request for voice-message replies with one <resposta> per line heard", async () => {
    const content =
      "Responda cada áudio com <resposta>...</resposta>.\n<transcricao>\neles: oi, você consegue amanhã?\n— [pausa longa — provável novo áudio] —\neles: e confirma o horário\n</transcricao>";
    const completion = await client.chat.completions.create({ model: DEFAULT_MODEL, messages: [{ role: "user", content }] });
    const replies = completion.choices[0].message.content.match(/<resposta>[^<]*<\/resposta>/g);
    assert.deepEqual(replies, ["<resposta>Recebi seu áudio sobre “oi, você consegue amanhã?”. Já te respondo.</resposta>", "<resposta>Recebi seu áudio sobre “e confirma o horário”. Já te respondo.</resposta>"]);
  });
});

describe("controls for tests", () => {
  const contents = async (stream) => {
    const parts = [];
    for await (const chunk of stream) if (chunk.choices[0]?.delta.content) parts.push(chunk.choices[0].delta.content);
    return parts;
  };

  it("sends a fixed answer whole or in chunks of words, and stops at max_tokens", async () => {
    standIn.options.answer = "um dois três quatro cinco";
    standIn.options.wordsPerChunk = 2;
    assert.deepEqual(await contents(await client.chat.completions.create({ model: DEFAULT_MODEL, messages: question, stream: true })), ["um dois ", "três quatro ", "cinco"]);
    standIn.options.wordsPerChunk = Infinity;
    assert.deepEqual(await contents(await client.chat.completions.create({ model: DEFAULT_MODEL, messages: question, stream: true })), ["um dois três quatro cinco"]);
    const cut = await client.chat.completions.create({ model: DEFAULT_MODEL, messages: question, max_tokens: 2 });
    assert.equal(cut.choices[0].finish_reason, "length");
    assert.equal(cut.choices[0].message.content, "um dois");
  });

  it("stalls before the first token until the caller gives up, and sees the cancel", async () => {
    standIn.plans.add({ stall: "first" });
    const abort = new AbortController();
    const stalled = once(standIn.events, "stalled");
    const stream = await client.chat.completions.create({ model: DEFAULT_MODEL, messages: question, stream: true }, { signal: abort.signal });
    const reading = contents(stream);
    await stalled;
    const cancelled = once(standIn.events, "cancelled");
    abort.abort();
    // The client ends an aborted stream quietly or with an abort error.
    await reading.catch((error) => assert.ok(error instanceof OpenAI.APIUserAbortError));
    const [record] = await cancelled;
    assert.equal(record.completed, false);
  });

  it("stalls mid-stream for a time and then finishes, or cuts the stream without [DONE]", async () => {
    standIn.options.answer = "a b c d";
    standIn.plans.add({ stall: "mid", afterChunks: 2, ms: 50 });
    const stalled = once(standIn.events, "stalled");
    const stream = await client.chat.completions.create({ model: DEFAULT_MODEL, messages: question, stream: true });
    const received = [];
    for await (const chunk of stream) if (chunk.choices[0]?.delta.content) received.push(chunk.choices[0].delta.content);
    assert.equal((await stalled)[1], 2, "stalled after two chunks");
    assert.deepEqual(received, ["a ", "b ", "c ", "d"]);

    standIn.plans.add({ cut: 2 });
    const raw = await rawStream({}).catch((error) => error);
    assert.ok(raw instanceof Error, "the cut stream ends in a network error");
    const parts = [];
    standIn.plans.add({ cut: 2 });
    await assert.rejects(async () => {
      for await (const chunk of await client.chat.completions.create({ model: DEFAULT_MODEL, messages: question, stream: true })) {
        if (chunk.choices[0]?.delta.content) parts.push(chunk.choices[0].delta.content);
      }
    });
    assert.deepEqual(parts, ["a ", "b "]);
  });

  it("keeps a standing plan for every request the added ones leave", async () => {
    standIn.plans.always({ fail: 503 });
    standIn.plans.add({ cut: 0 });
    await assert.rejects(client.chat.completions.create({ model: DEFAULT_MODEL, messages: question }), OpenAI.APIConnectionError);
    for (let i = 0; i < 2; i++) await assert.rejects(client.chat.completions.create({ model: DEFAULT_MODEL, messages: question }), (e) => e.status === 503);
    standIn.plans.always(undefined);
    assert.ok((await client.chat.completions.create({ model: DEFAULT_MODEL, messages: question })).choices[0].message.content);
  });

  it("rejects a plan that would do nothing or two things", () => {
    for (const bad of [{}, { fail: 418 }, { fail: 503, cut: 1 }, { stall: "late" }, { stall: "mid", ms: 0 }, { cut: 1, count: 0 }]) {
      assert.throws(() => standIn.plans.add(bad), TypeError, JSON.stringify(bad));
    }
  });
});
