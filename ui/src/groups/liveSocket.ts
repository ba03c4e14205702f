import type { Tone } from "./dom";
import { parseLiveMessage, type BudgetMessage, type LiveMessage, type TranscriptMessage } from "./messages";

export interface LiveView {
  status(text: string, tone?: Tone): void;
  transcript(message: TranscriptMessage): void;
  budget(message: BudgetMessage): void;
  exhausted(message: LiveMessage): void;
}

export interface LiveSocketOptions {
  url: string;
  // The groups to follow; absent, every group of the account.
  grupos?: string[];
  subscribedText: string;
  token(): string | null;
  // A fresh token after the gateway called ours invalid.
  refreshToken(): Promise<string>;
  view: LiveView;
}

// The live tab-audio socket of a groups page: greets, subscribes and hands
// the group messages to the page. It reconnects only after the gateway
// refused the token, with a fresh one.
export class LiveSocket {
  private socket: WebSocket | null = null;
  private reauthenticating = false;

  constructor(private readonly options: LiveSocketOptions) {}

  get connectedOrConnecting(): boolean {
    return this.socket !== null && (this.socket.readyState === WebSocket.CONNECTING || this.socket.readyState === WebSocket.OPEN);
  }

  connect(): void {
    const token = this.options.token();
    if (!token || this.connectedOrConnecting) return;
    const { view } = this.options;
    view.status("conectando…");
    const socket = new WebSocket(this.options.url);
    this.socket = socket;
    let failed = false;
    // Events of a socket this page has already let go of change nothing.
    const current = () => this.socket === socket;
    socket.addEventListener("open", () => {
      if (current()) this.send({ t: "hello", protocol: 1, token });
    });
    socket.addEventListener("message", (event) => {
      const message = current() ? parseLiveMessage(event.data) : null;
      if (message) this.receive(message);
    });
    socket.addEventListener("error", () => {
      if (!current()) return;
      failed = true;
      view.status("erro de socket", "err");
    });
    // A socket that failed closes right after; the failure stays on show.
    socket.addEventListener("close", () => {
      if (current() && !failed && !this.reauthenticating) view.status("desconectado");
    });
  }

  disconnect(): void {
    const socket = this.socket;
    this.socket = null;
    try {
      socket?.close(1000, "bye");
    } catch {
      // Already closing.
    }
    if (socket) this.options.view.status("desconectado");
  }

  send(message: object): boolean {
    if (this.socket?.readyState !== WebSocket.OPEN) return false;
    this.socket.send(JSON.stringify(message));
    return true;
  }

  private receive(message: LiveMessage): void {
    const { view } = this.options;
    switch (message.t) {
      case "welcome":
        this.send(this.options.grupos ? { t: "subscribe", grupos: this.options.grupos } : { t: "subscribe" });
        break;
      case "subscribed":
        view.status(this.options.subscribedText, "ok");
        break;
      case "transcript":
        view.transcript(message as TranscriptMessage);
        break;
      case "budget":
        view.budget(message as BudgetMessage);
        break;
      case "budget_exhausted":
        view.exhausted(message);
        break;
      case "error":
        if (message.code === "token_invalido") void this.reauthenticate();
        break;
    }
  }

  private async reauthenticate(): Promise<void> {
    if (this.reauthenticating) return;
    this.reauthenticating = true;
    const refused = this.socket;
    this.options.view.status("re-autenticando…", "muted");
    try {
      await this.options.refreshToken();
      // The user may have disconnected meanwhile; then it stays that way.
      if (this.socket !== refused) return;
      this.letGo();
      this.connect();
    } catch (error) {
      console.error("[veloro] falha ao re-autenticar o socket ao vivo:", error);
      this.letGo();
      this.options.view.status("desconectado");
    } finally {
      this.reauthenticating = false;
    }
  }

  private letGo(): void {
    const socket = this.socket;
    this.socket = null;
    try {
      socket?.close();
    } catch {
      // Already closing.
    }
  }
}
