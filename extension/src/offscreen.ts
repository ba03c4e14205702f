import { PROCESSOR_NAME } from "./audio/format";
import { SourceConnection } from "./gateway/sourceConnection";
import type { ToBackground, ToOffscreen } from "./messages";
import type { Sessao } from "./session";

// The offscreen page holds what the service worker cannot: the tab's media
// stream, the audio graph and the gateway socket. Capturing a tab mutes it
// for the user, so the graph plays the stream back to the speakers as well
// as into the worklet.

interface Capture {
  stream: MediaStream;
  context: AudioContext;
  connection: SourceConnection;
}

let capture: Capture | null = null;

function toBackground(message: ToBackground): void {
  chrome.runtime.sendMessage(message).catch((error: unknown) => console.warn("[veloro] mensagem ao service worker falhou", error));
}

const report = (patch: Partial<Sessao>) => toBackground({ alvo: "background", t: "sessao", patch });

async function start(message: Extract<ToOffscreen, { t: "iniciar" }>): Promise<void> {
  stop();
  const stream = await navigator.mediaDevices.getUserMedia({
    audio: { mandatory: { chromeMediaSource: "tab", chromeMediaSourceId: message.streamId } } as MediaTrackConstraints,
    video: false,
  });
  const context = new AudioContext();
  await context.audioWorklet.addModule(chrome.runtime.getURL("worklet.js"));
  const source = context.createMediaStreamSource(stream);
  const worklet = new AudioWorkletNode(context, PROCESSOR_NAME, { numberOfOutputs: 0 });
  source.connect(context.destination);
  source.connect(worklet);
  const connection = new SourceConnection({
    url: message.sourceUrl,
    codigo: message.codigo,
    titulo: message.titulo,
    onChange: report,
    onEnd: () => {
      stop();
      toBackground({ alvo: "background", t: "encerrado" });
    },
  });
  worklet.port.onmessage = (event: MessageEvent<ArrayBuffer>) => connection.sendAudio(event.data);
  // The tab was closed, or the browser ended the capture.
  for (const track of stream.getAudioTracks()) {
    track.addEventListener("ended", () => {
      if (capture?.stream !== stream) return;
      stop();
      toBackground({ alvo: "background", t: "encerrado", capturaTerminou: true });
    });
  }
  capture = { stream, context, connection };
  connection.start();
}

function stop(): void {
  if (!capture) return;
  const { stream, context, connection } = capture;
  capture = null;
  connection.stop();
  for (const track of stream.getTracks()) track.stop();
  void context.close();
}

chrome.runtime.onMessage.addListener((message: ToOffscreen, _sender, reply) => {
  if (message.alvo !== "offscreen") return false;
  if (message.t === "iniciar") {
    start(message).then(
      () => reply({ ok: true }),
      (error: unknown) => {
        stop();
        reply({ ok: false, erro: error instanceof Error ? error.message : String(error) });
      },
    );
    return true;
  }
  if (message.t === "titulo") capture?.connection.setTitle(message.titulo);
  else if (message.t === "parar") stop();
  reply({ ok: true });
  return false;
});
