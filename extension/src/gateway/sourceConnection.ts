import { MENSAGEM_ESGOTADO, type Budget, type Sessao } from "../session";
import { closeIsFinal, ReconnectPolicy } from "./reconnect";

// One tab's socket to the gateway's tab-audio source route. After the hello
// the gateway welcomes the tab into the group of its code, with the group's
// name and budget; from then on the tab's audio goes up as binary messages
// and a new title as {t: "title", titulo}. The gateway tells the group's
// budgets ("budget") as the audio is metered and "budget_exhausted". A lost
// connection is tried again with back-off; a refused code, a group that is
// gone and an empty wallet end it.

export const PROTOCOL = 1;

export interface SocketLike {
  readonly readyState: number;
  binaryType: BinaryType;
  send(data: string | ArrayBufferLike | ArrayBufferView): void;
  close(code?: number, reason?: string): void;
  onopen: ((event: Event) => void) | null;
  onmessage: ((event: MessageEvent) => void) | null;
  onclose: ((event: CloseEvent) => void) | null;
  onerror: ((event: Event) => void) | null;
}

export interface SourceOptions {
  url: string;
  codigo: string;
  titulo: string;
  // The session changed, as the popup should show it.
  onChange(patch: Partial<Sessao>): void;
  // The connection ended for good; the capture should stop.
  onEnd(): void;
  openSocket?: (url: string) => SocketLike;
  policy?: ReconnectPolicy;
  now?: () => number;
  setTimer?: (run: () => void, ms: number) => unknown;
  clearTimer?: (timer: unknown) => void;
}

const OPEN = 1;

const REFUSALS: Record<string, string> = {
  codigo_invalido: "o gateway não aceitou este código",
  grupo_excluido: "o grupo foi excluído",
  grupo_arquivado: "o grupo foi arquivado",
  protocolo_nao_suportado: "esta versão da extensão não serve para o gateway",
};

const EXHAUSTED: Partial<Sessao> = { estado: "sem_credito", mensagem: MENSAGEM_ESGOTADO, budget: null };

function budgetOf(message: Record<string, unknown>): Budget | null {
  const { segundosRestantes, fontesAtivas, creditosCarteira } = message;
  if (typeof segundosRestantes !== "number" && typeof creditosCarteira !== "number") return null;
  return {
    segundosRestantes: typeof segundosRestantes === "number" ? segundosRestantes : 0,
    fontesAtivas: typeof fontesAtivas === "number" ? fontesAtivas : 1,
    creditosCarteira: typeof creditosCarteira === "number" ? creditosCarteira : 0,
  };
}

function parse(data: unknown): Record<string, unknown> | null {
  if (typeof data !== "string") return null;
  try {
    const message: unknown = JSON.parse(data);
    return typeof message === "object" && message !== null && typeof (message as { t?: unknown }).t === "string"
      ? (message as Record<string, unknown>)
      : null;
  } catch {
    return null;
  }
}

export class SourceConnection {
  private socket: SocketLike | null = null;
  private welcomed = false;
  private ended = false;
  private timer: unknown = null;
  private titulo: string;
  private refusal: string | null = null;
  private readonly policy: ReconnectPolicy;
  private readonly now: () => number;
  private readonly setTimer: (run: () => void, ms: number) => unknown;
  private readonly clearTimer: (timer: unknown) => void;
  private readonly openSocket: (url: string) => SocketLike;

  constructor(private readonly options: SourceOptions) {
    this.titulo = options.titulo;
    this.policy = options.policy ?? new ReconnectPolicy();
    this.now = options.now ?? Date.now;
    this.setTimer = options.setTimer ?? ((run, ms) => setTimeout(run, ms));
    this.clearTimer = options.clearTimer ?? ((timer) => clearTimeout(timer as ReturnType<typeof setTimeout>));
    this.openSocket = options.openSocket ?? ((url) => new WebSocket(url));
  }

  start(): void {
    this.connect();
  }

  // Audio before the welcome, or while the connection is down, is dropped:
  // the group pays for what the gateway hears, and late audio helps nobody.
  sendAudio(block: ArrayBuffer): boolean {
    if (!this.welcomed || this.socket?.readyState !== OPEN) return false;
    this.socket.send(block);
    return true;
  }

  setTitle(titulo: string): void {
    if (titulo === this.titulo) return;
    this.titulo = titulo;
    if (this.welcomed && this.socket?.readyState === OPEN) this.socket.send(JSON.stringify({ t: "title", titulo }));
  }

  stop(): void {
    if (this.ended) return;
    this.ended = true;
    if (this.timer !== null) this.clearTimer(this.timer);
    this.timer = null;
    const socket = this.socket;
    this.socket = null;
    if (socket) {
      socket.onclose = null;
      socket.close(1000, "parado");
    }
  }

  private connect(): void {
    this.timer = null;
    this.welcomed = false;
    let socket: SocketLike;
    try {
      socket = this.openSocket(this.options.url);
    } catch {
      this.lost();
      return;
    }
    this.socket = socket;
    socket.binaryType = "arraybuffer";
    socket.onopen = () => socket.send(JSON.stringify({ t: "hello", protocol: PROTOCOL, codigo: this.options.codigo, titulo: this.titulo }));
    socket.onmessage = (event) => this.received(parse(event.data));
    socket.onerror = () => {};
    socket.onclose = (event) => {
      if (this.socket !== socket) return;
      this.socket = null;
      if (this.refusal !== null || closeIsFinal(event.code)) {
        const motivo = this.refusal ?? REFUSALS[event.reason] ?? "o gateway encerrou a conexão";
        this.finish({ estado: "desconectado", mensagem: motivo });
      } else {
        this.lost();
      }
    };
  }

  private received(message: Record<string, unknown> | null): void {
    if (!message || this.ended) return;
    switch (message.t) {
      case "welcome": {
        this.welcomed = true;
        this.policy.welcomed(this.now());
        const grupoId = typeof message.grupoId === "string" ? message.grupoId : "";
        const nome = typeof message.nome === "string" ? message.nome : null;
        const patch: Partial<Sessao> = { estado: "ouvindo", grupo: { id: grupoId, nome }, mensagem: null };
        const budget = budgetOf(message);
        if (budget) patch.budget = budget;
        this.options.onChange(patch);
        return;
      }
      case "budget": {
        const budget = budgetOf(message);
        if (budget) this.options.onChange({ budget });
        return;
      }
      case "budget_exhausted":
        this.finish(EXHAUSTED);
        return;
      case "error": {
        const code = typeof message.code === "string" ? message.code : "";
        if (code in REFUSALS) this.refusal = REFUSALS[code];
        else console.warn(`[veloro] erro do gateway na aba: ${code}`);
        return;
      }
    }
  }

  private lost(): void {
    if (this.ended) return;
    const wait = this.policy.lost(this.now());
    this.options.onChange({ estado: "pausado", mensagem: `sem conexão; nova tentativa em ${Math.ceil(wait / 1000)} s` });
    this.timer = this.setTimer(() => this.connect(), wait);
  }

  private finish(patch: Partial<Sessao>): void {
    if (this.ended) return;
    this.stop();
    this.options.onChange(patch);
    this.options.onEnd();
  }
}
