import { EventEmitter, once } from "node:events";
import { WebSocketServer } from "ws";

// Stand-in for the speech-to-text provider's live websocket. It checks what
// the app sends (query, bearer subprotocol, binary 16-bit audio), records
// it for tests, and answers either with a script a test handed over or, with
// no script, with an honest marker for each stretch of speech it heard.
// Like the provider, it closes a stream that hears neither audio nor a
// keep-alive for 10 s, closes one that sends an empty message, and it knows
// only the audio it received: a pause in the audio's arrival is no silence
// to it.

const REQUIRED_QUERY = { model: "nova-3", encoding: "linear16" };
const MAX_RECORDED_AUDIO_BYTES = 16 * 1024 * 1024;
const SPEECH_RMS = 300;
const MIN_STRETCH_SEC = 0.25;
export const IDLE_TIMEOUT_MS = 10_000;
// The provider's close when nothing arrived in time: an internal error
// code, and its documented payload.
export const IDLE_CLOSE = { code: 1011, reason: "NET-0001" };

const systemTimers = {
  setTimeout: (handler, ms) => setTimeout(handler, ms),
  clearTimeout: (handle) => clearTimeout(handle),
};

export function results({ transcript, isFinal = true, start = 0, duration = 1, confidence = 0.9, languages } = {}) {
  const alternative = { transcript, confidence };
  if (languages) alternative.languages = languages;
  return {
    type: "Results",
    channel_index: [0, 1],
    start,
    duration,
    is_final: isFinal,
    speech_final: isFinal,
    channel: { alternatives: [alternative] },
  };
}

export function utteranceEnd(lastWordEnd = 0) {
  return { type: "UtteranceEnd", channel: [0, 1], last_word_end: lastWordEnd };
}

const seconds = (value) => `${value.toFixed(1).replace(".", ",")} s`;

function int16Samples(bytes) {
  const samples = new Int16Array(bytes.length >> 1);
  for (let i = 0; i < samples.length; i++) samples[i] = bytes.readInt16LE(2 * i);
  return samples;
}

function rms(samples) {
  let sum = 0;
  for (const s of samples) sum += s * s;
  return samples.length ? Math.sqrt(sum / samples.length) : 0;
}

function checkQuery(query) {
  for (const [key, value] of Object.entries(REQUIRED_QUERY)) {
    if (query.get(key) !== value) return `${key} deve ser ${value}`;
  }
  const rate = Number(query.get("sample_rate"));
  if (!Number.isInteger(rate) || rate <= 0) return "sample_rate deve ser um inteiro positivo";
  if (!query.get("language")) return "language é obrigatório";
  return null;
}

function isKeepAlive(text) {
  try {
    return JSON.parse(text)?.type === "KeepAlive";
  } catch {
    return false;
  }
}

function refuse(socket, status, text, message) {
  const body = JSON.stringify({ err_code: status === 401 ? "INVALID_AUTH" : "Bad Request", err_msg: message });
  socket.end(
    `HTTP/1.1 ${status} ${text}\r\nContent-Type: application/json\r\nContent-Length: ${Buffer.byteLength(body)}\r\nConnection: close\r\n\r\n${body}`,
  );
}

class Connection extends EventEmitter {
  constructor(ws, id, query, protocols, sessionId, openedAt) {
    super();
    this.ws = ws;
    this.setMaxListeners(0);
    this.id = id;
    this.query = Object.fromEntries(query);
    this.protocols = protocols;
    this.sessionId = sessionId;
    this.sampleRate = Number(query.get("sample_rate"));
    this.audioMessages = 0;
    this.audioBytes = 0;
    this.audioChunks = [];
    this.keepAlives = 0;
    this.textMessages = [];
    this.sent = [];
    this.openedAt = openedAt;
    this.closedAt = null;
    this.closed = null;
  }

  async waitUntil(done) {
    while (!done() && !this.closed) await once(this, "change");
  }

  // Resolves once `count` binary messages have arrived, or the socket closed.
  async waitForAudio(count) {
    await this.waitUntil(() => this.audioMessages >= count);
    return this.audioMessages;
  }

  async waitForKeepAlives(count) {
    await this.waitUntil(() => this.keepAlives >= count);
    return this.keepAlives;
  }

  async waitForClose() {
    while (!this.closed) await once(this, "change");
    return this.closed;
  }

  // Closes the stream from the provider's side, as its own faults do.
  drop(code, reason) {
    this.ws.close(code, reason);
  }

  // The audio received so far; a closed connection has let go of it.
  audio() {
    return int16Samples(Buffer.concat(this.audioChunks));
  }

  toJSON() {
    const { id, query, protocols, sessionId, audioMessages, audioBytes, keepAlives, textMessages, sent, openedAt, closedAt, closed } = this;
    return { id, query, protocols, sessionId, audioMessages, audioBytes, keepAlives, textMessages, sent, openedAt, closedAt, closed };
  }
}

export function isScriptStep(step) {
  return (
    typeof step === "object" &&
    step !== null &&
    (step.afterAudio === undefined || Number.isInteger(step.afterAudio)) &&
    (step.send !== undefined || (typeof step.close === "object" && step.close !== null))
  );
}

// Plays a script: each step waits until `afterAudio` binary messages have
// arrived, then sends its message (an object as JSON, a string as it is) or
// closes the socket with the given code and reason.
async function playScript(ws, connection, steps) {
  for (const step of steps) {
    await connection.waitForAudio(step.afterAudio ?? 0);
    if (connection.closed) return;
    if (step.close) {
      ws.close(step.close.code ?? 1000, step.close.reason ?? "");
      return;
    }
    const text = typeof step.send === "string" ? step.send : JSON.stringify(step.send);
    connection.sent.push(step.send);
    ws.send(text);
  }
}

// Without a script: every stretch of speech is answered with interim markers
// each second and a final "[fala detectada — 2,4 s]" once enough silent
// audio has followed it. Only received audio counts, as with the provider.
function markerResponder(ws, connection, endAfterMs) {
  const rate = connection.sampleRate;
  let position = 0;
  let stretch = null;

  const send = (message) => {
    connection.sent.push(message);
    if (ws.readyState === ws.OPEN) ws.send(JSON.stringify(message));
  };

  const finish = () => {
    const { start, speech } = stretch;
    stretch = null;
    const duration = speech / rate;
    if (duration < MIN_STRETCH_SEC) return;
    send(results({ transcript: `[fala detectada — ${seconds(duration)}]`, isFinal: true, start: start / rate, duration }));
    send(utteranceEnd((start + speech) / rate));
  };

  return (samples) => {
    const loud = rms(samples) >= SPEECH_RMS;
    if (loud) {
      stretch ??= { start: position, speech: 0, silence: 0, reported: 0 };
      stretch.speech += samples.length;
      stretch.silence = 0;
      const whole = Math.floor(stretch.speech / rate);
      if (whole > stretch.reported) {
        stretch.reported = whole;
        send(
          results({
            transcript: `[fala detectada — ${seconds(stretch.speech / rate)}…]`,
            isFinal: false,
            start: stretch.start / rate,
            duration: stretch.speech / rate,
          }),
        );
      }
    } else if (stretch) {
      stretch.silence += samples.length;
      if (stretch.silence >= (rate * endAfterMs) / 1000) finish();
    }
    position += samples.length;
  };
}

export class SpeechStandIn {
  constructor(state, { timers = systemTimers } = {}) {
    this.state = state;
    this.timers = timers;
    this.scripts = [];
    this.connections = [];
    this.events = new EventEmitter();
    this.wss = new WebSocketServer({ noServer: true, handleProtocols: () => "bearer" });
  }

  // The next connection plays this script instead of answering with markers.
  useScript(steps) {
    if (!Array.isArray(steps) || !steps.every(isScriptStep)) {
      throw new TypeError("o roteiro deve ser uma lista de passos com send ou close");
    }
    this.scripts.push(steps);
  }

  async nextConnection(index = this.connections.length) {
    while (this.connections.length <= index) await once(this.events, "connection");
    return this.connections[index];
  }

  handleUpgrade(req, socket, head, url) {
    const query = url.searchParams;
    const problem = checkQuery(query);
    if (problem) return refuse(socket, 400, "Bad Request", problem);
    const protocols = (req.headers["sec-websocket-protocol"] ?? "")
      .split(",")
      .map((p) => p.trim())
      .filter(Boolean);
    const entry = protocols.length === 2 && protocols[0] === "bearer" ? this.state.sttTokenEntry(protocols[1]) : undefined;
    if (!entry) return refuse(socket, 401, "Unauthorized", "token ausente, desconhecido ou expirado no subprotocolo bearer");
    this.wss.handleUpgrade(req, socket, head, (ws) => this.accept(ws, query, protocols, entry.sessionId));
  }

  accept(ws, query, protocols, sessionId) {
    const connection = new Connection(ws, this.connections.length + 1, query, protocols, sessionId, this.state.now());
    const script = this.scripts.shift();
    const markers = script ? null : markerResponder(ws, connection, Number(query.get("utterance_end_ms")) || 1000);
    const { timers } = this;
    let idle = null;
    const stillListening = () => {
      timers.clearTimeout(idle);
      idle = timers.setTimeout(() => ws.close(IDLE_CLOSE.code, IDLE_CLOSE.reason), IDLE_TIMEOUT_MS);
    };
    stillListening();
    ws.on("message", (data, isBinary) => {
      if (isBinary) {
        connection.audioMessages += 1;
        connection.audioBytes += data.length;
        if (data.length === 0) {
          // The provider reads an empty message as the end of the audio.
          ws.close(1000, "");
        } else {
          stillListening();
          if (connection.audioBytes <= MAX_RECORDED_AUDIO_BYTES) connection.audioChunks.push(Buffer.from(data));
          markers?.(int16Samples(data));
        }
      } else {
        const text = data.toString("utf8");
        if (isKeepAlive(text)) {
          stillListening();
          connection.keepAlives += 1;
        } else {
          connection.textMessages.push(text);
        }
      }
      connection.emit("change");
    });
    ws.on("close", (code, reason) => {
      timers.clearTimeout(idle);
      connection.audioChunks = [];
      connection.closedAt = this.state.now();
      connection.closed = { code, reason: reason.toString("utf8") };
      connection.emit("change");
    });
    ws.on("error", () => {});
    this.connections.push(connection);
    this.events.emit("connection", connection);
    if (script) playScript(ws, connection, script).catch(() => ws.terminate());
  }

  close() {
    for (const ws of this.wss.clients) ws.terminate();
    this.wss.close();
  }
}
