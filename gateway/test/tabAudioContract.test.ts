// A tab's stream to the speech provider, fed the provider's own documented
// live messages and error closes by a small local listen endpoint: a change
// in how the gateway reads them shows here, whatever the stand-in sends.
import assert from "node:assert/strict";
import { EventEmitter, once } from "node:events";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { WebSocketServer, type WebSocket } from "ws";
import { gatewayOn } from "./support/gateway.ts";
import { serve, SPEECH_KEY } from "./support/providers.ts";
import { pairTab, subscribedPage } from "./support/sockets.ts";

const deepgram = JSON.parse(readFileSync(new URL("./fixtures/providers/deepgram.json", import.meta.url), "utf8"));
const { interim, final, utteranceEnd, speechStarted, metadata } = deepgram.listen;
const closes: { code: number; reason: string; meaning: string }[] = deepgram.closes;

// Every stream it accepts (with our key) answers its first audio with the
// documented messages of one utterance, in the order the provider sends
// them; `afterward` then decides the stream's end.
async function documentedListen() {
  const streams: WebSocket[] = [];
  const opened = new EventEmitter();
  let afterward: (ws: WebSocket) => void = () => {};
  const wss = new WebSocketServer({ noServer: true });
  const server = await serve((_req, _body, res) => res.writeHead(404).end());
  server.http.on("upgrade", (req, socket, head) => {
    if (req.headers.authorization !== `Token ${SPEECH_KEY}`) return socket.end("HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n");
    wss.handleUpgrade(req, socket, head, (ws) => {
      streams.push(ws);
      opened.emit("stream", ws);
      ws.once("message", () => {
        for (const message of [speechStarted, interim, final, utteranceEnd]) ws.send(JSON.stringify(message));
        afterward(ws);
      });
      ws.on("message", (data, isBinary) => {
        if (!isBinary && JSON.parse(data.toString()).type === "CloseStream") {
          ws.send(JSON.stringify(metadata));
          ws.close(1000);
        }
      });
    });
  });
  return Object.assign(server, { streams, opened, endWith: (next: (ws: WebSocket) => void) => (afterward = next) });
}

describe("a tab's provider stream, fed the provider's documented messages", () => {
  let listen: Awaited<ReturnType<typeof documentedListen>>;
  let g: Awaited<ReturnType<typeof gatewayOn>>;
  let dir: string;
  before(async () => {
    dir = mkdtempSync(join(tmpdir(), "vgw-contract-"));
    listen = await documentedListen();
    g = await gatewayOn(`sqlite:${join(dir, "g.sqlite")}`, { VELORO_STT_API_URL: listen.url, VELORO_STT_API_KEY: SPEECH_KEY });
  });
  after(async () => {
    await g.gateway.close();
    await listen.close();
    rmSync(dir, { recursive: true, force: true });
  });

  const frame = Buffer.alloc(3200); // 100 ms of 16-bit mono 16 kHz audio
  const heard = [
    { isFinal: false, text: interim.channel.alternatives[0].transcript },
    { isFinal: true, text: final.channel.alternatives[0].transcript },
  ];

  for (const close of closes) {
    it(`passes on the partial and the final of an utterance, and after the documented close ${close.code} ${close.reason} (${close.meaning}) reopens with the next audio`, async () => {
      const token = await g.signIn();
      const { id } = (await g.request("/v1/groups", { method: "POST", body: { nome: "Contrato" }, token })).json.grupo;
      await g.request(`/v1/groups/${id}/allocate`, { method: "POST", body: { creditos: 1 }, token });
      const { hash } = (await g.request(`/v1/groups/${id}/pairing-hash`, { method: "POST", body: {}, token })).json;
      const page = await subscribedPage(g.gateway.url, token, [id]);
      const tab = await pairTab(g.gateway.url, hash, "Contrato");
      const transcripts = () => page.received.filter((m) => m.t === "transcript").map(({ isFinal, text }) => ({ isFinal, text }));
      const transcriptCount = (n: number) => page.find(() => transcripts().length >= n);

      listen.endWith((ws) => ws.close(close.code, close.reason));
      const first = listen.streams.length;
      tab.ws.send(frame);
      await transcriptCount(2);
      assert.deepEqual(transcripts(), heard, "UtteranceEnd and SpeechStarted carry no text");
      assert.equal(page.received.find((m) => m.t === "transcript").source.title, "Contrato");
      const [code, reason] = await once(listen.streams[first]!, "close");
      assert.deepEqual([code, String(reason)], [close.code, close.reason]);

      // The provider let the stream go: the tab's next audio opens another.
      listen.endWith(() => {});
      const reopened = once(listen.opened, "stream");
      let again = false;
      void reopened.then(() => (again = true));
      for (let tries = 0; !again && tries < 50; tries++) {
        tab.ws.send(frame);
        await Promise.race([reopened, new Promise((resolve) => setTimeout(resolve, 100))]);
      }
      assert.equal(listen.streams.length, first + 2);
      await transcriptCount(4);
      assert.deepEqual(transcripts(), [...heard, ...heard]);
      await tab.close();
      await page.close();
    });
  }
});
