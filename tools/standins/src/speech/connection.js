import { EventEmitter, once } from "node:events";
import { int16Samples } from "./responder.js";

const MAX_RECORDED_AUDIO_BYTES = 16 * 1024 * 1024;

// One live stream as tests see it: what arrived, what was sent, and how it
// ended. It lets go of the audio when the socket closes; the counts stay.
export class Connection extends EventEmitter {
  constructor(ws, { id, query, protocols, auth, openedAt }) {
    super();
    this.setMaxListeners(0);
    this.ws = ws;
    this.id = id;
    this.query = Object.fromEntries(query);
    this.protocols = protocols;
    // "token" (the API key) or "bearer" (a grant), and the grant's token.
    this.auth = auth;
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

  record(data) {
    this.audioMessages += 1;
    this.audioBytes += data.length;
    if (this.audioBytes <= MAX_RECORDED_AUDIO_BYTES) this.audioChunks.push(Buffer.from(data));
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

  // Resolves with the first sent message that `match` accepts.
  async waitForSent(match) {
    let found;
    await this.waitUntil(() => (found = this.sent.find(match)) !== undefined);
    return found;
  }

  async waitForClose() {
    while (!this.closed) await once(this, "change");
    return this.closed;
  }

  // Closes the stream from the provider's side, as its own faults do.
  drop(code, reason) {
    this.ws.close(code, reason);
  }

  audio() {
    return int16Samples(Buffer.concat(this.audioChunks));
  }

  toJSON() {
    const { id, query, protocols, auth, audioMessages, audioBytes, keepAlives, textMessages, sent, openedAt, closedAt, closed } = this;
    return { id, query, protocols, auth, audioMessages, audioBytes, keepAlives, textMessages, sent, openedAt, closedAt, closed };
  }
}
