import { AuthError, NoCreditsError, RateLimitError } from "../../gateway";
import { copyText } from "../clipboard";
import { CHECKOUT_PRICE } from "../notices";
import type { PanelElements } from "../elements";
import { generationActiveSet, type OverlayStore } from "../store";
import { linkify } from "./linkify";
import type { Conversation } from "./prompt";

export type MessageKind = "auto" | "you" | "agente";

const TAGS: Record<MessageKind, string> = { auto: "🔵 auto", you: "💬 você", agente: "🔵 agente" };
export const SLOW_NOTICE_MS = 4000;
export const FOLLOW_UPS = ["mais detalhes", "resumir"] as const;
const UNCERTAIN = "⚠ baseado em transcrição incerta — pode não refletir com precisão o que foi dito";
const MESSAGE_COPY_FEEDBACK_MS = 1000;

export interface ResponseViewDeps {
  store: OverlayStore;
  el: PanelElements;
  reportInteractiveRects: () => void;
  openCheckout: () => void;
  onFollowUp: (text: string) => void;
  now?: () => number;
}

// One response on screen at a time. Each begun response gets its own
// element and its own abort controller; beginning a new one aborts the
// older stream, and the older stream's writes are fenced off by identity,
// so an element only ever shows its own text.
export class ResponseView {
  responseText = "";
  responseElement: HTMLElement | null = null;
  streaming = false;
  lastFirstTokenMs: number | null = null;
  // From the end of an utterance's audio to its final text, as last measured.
  lastSttMs: number | null = null;
  whatsappReplyReady = false;
  // False once a round ended without the history holding it: what is said
  // about the transcript must say where it really is.
  transcriptSaved = true;
  currentConversation: Conversation | null = null;
  private responseAbort: AbortController | null = null;
  private slowTimer: ReturnType<typeof setTimeout> | null = null;
  private startedAt: number | null = null;
  private scrollPending = false;
  private readonly now: () => number;

  constructor(private readonly deps: ResponseViewDeps) {
    this.now = deps.now ?? Date.now;
    this.drawLatency();
  }

  private get body(): HTMLElement {
    return this.deps.el.responseBody;
  }

  private create<K extends keyof HTMLElementTagNameMap>(tag: K, className: string, text?: string): HTMLElementTagNameMap[K] {
    const element = this.body.ownerDocument.createElement(tag);
    element.className = className;
    if (text !== undefined) element.textContent = text;
    return element;
  }

  appendMessage(kind: MessageKind, text?: string): HTMLElement {
    this.body.querySelector(":scope > .empty-state")?.remove();
    const message = this.create("div", `msg msg--${kind}`);
    message.dataset.interactive = "true";
    const body = this.create("p", "msg-body", text);
    message.append(this.create("span", "msg-tag", TAGS[kind]), body);
    if (kind !== "you") {
      const copy = this.create("button", "msg-copy", "⧉");
      copy.type = "button";
      copy.title = "copiar este comentário";
      copy.addEventListener("click", async () => {
        copy.textContent = (await copyText(body.textContent ?? "")) ? "✓" : "✕";
        setTimeout(() => (copy.textContent = "⧉"), MESSAGE_COPY_FEEDBACK_MS);
      });
      message.append(copy);
    }
    this.body.append(message);
    this.body.scrollTop = this.body.scrollHeight;
    return body;
  }

  // Starts a response and answers the controller that cancels its stream.
  beginResponse(kind: MessageKind = "agente"): AbortController {
    this.responseAbort?.abort();
    const abort = new AbortController();
    this.responseAbort = abort;
    this.responseText = "";
    this.streaming = true;
    this.startedAt = this.now();
    this.deps.store.dispatch(generationActiveSet(true));
    this.responseElement = this.appendMessage(kind);
    this.responseElement.classList.add("cursor-blink");
    this.deps.el.uncertaintyBadge.hidden = true;
    this.deps.el.chipsRow.hidden = true;
    this.restartSlowTimer();
    this.deps.reportInteractiveRects();
    return abort;
  }

  // The controller of the response being streamed, if one is.
  currentAbort(): AbortController | null {
    return this.responseAbort;
  }

  // Whether `abort` still belongs to the response on screen.
  owns(abort: AbortController): boolean {
    return this.responseAbort === abort && !abort.signal.aborted;
  }

  // A retry of the same response streams under a fresh controller.
  renewAbort(previous: AbortController): AbortController | null {
    if (!this.owns(previous)) return null;
    const abort = new AbortController();
    this.responseAbort = abort;
    return abort;
  }

  appendDelta(text: string, abort?: AbortController): void {
    if (!this.streaming || !this.responseElement) return;
    if (abort && !this.owns(abort)) return;
    if (this.responseText === "" && this.startedAt !== null) {
      this.lastFirstTokenMs = this.now() - this.startedAt;
      this.drawLatency();
    }
    this.responseText += text;
    // The chunk is appended to the one text node: nothing already shown is
    // copied, parsed or laid out again.
    const element = this.responseElement;
    const node = element.firstChild;
    if (node instanceof Text && element.childNodes.length === 1 && node.length === this.responseText.length - text.length) node.appendData(text);
    else element.textContent = this.responseText;
    this.scrollToEnd();
  }

  finishResponse({ uncertain }: { uncertain: boolean }, abort?: AbortController): void {
    if (abort && !this.owns(abort)) return;
    this.endStreaming();
    if (this.responseElement) linkify(this.responseElement);
    if (uncertain) {
      this.deps.el.uncertaintyBadge.textContent = UNCERTAIN;
      this.deps.el.uncertaintyBadge.hidden = false;
    }
    this.showFollowUps();
  }

  // A new round starts with no response on screen.
  reset(): void {
    this.responseAbort?.abort();
    this.endStreaming();
    this.responseText = "";
    this.responseElement = null;
    this.whatsappReplyReady = false;
    this.transcriptSaved = true;
  }

  cancelResponse(): void {
    this.responseAbort?.abort();
    this.endStreaming();
    this.deps.reportInteractiveRects();
  }

  showGenerationError(error: unknown, abort?: AbortController): void {
    if (abort && !this.owns(abort)) return;
    this.endStreaming();
    this.deps.el.chipsRow.hidden = false;
    const badge = this.create("div", "response-error-badge");
    badge.dataset.interactive = "true";
    if (error instanceof AuthError) {
      badge.textContent = "Não foi possível conectar ao Veloro — tentando reconectar automaticamente. Se persistir, verifique sua internet.";
    } else if (error instanceof NoCreditsError) {
      const where = this.transcriptSaved ? "ela está salva" : "ela não coube no histórico local, mas continua aqui na tela";
      badge.textContent = `Coloque créditos e os agentes entram na sua transcrição — ${where}. (saldo ${error.saldoAtual}, necessário ${error.creditosNecessarios}) `;
      const link = this.create("button", "link-btn", `Continuar com créditos — ${CHECKOUT_PRICE}`);
      link.type = "button";
      link.dataset.action = "checkout";
      link.addEventListener("click", this.deps.openCheckout);
      badge.append(link);
    } else if (error instanceof RateLimitError) {
      badge.textContent = `Muitas requisições — tente novamente em ${error.retryAfter}s.`;
    } else {
      badge.textContent = `Falha ao gerar resposta: ${error instanceof Error ? error.message : String(error)}`;
    }
    this.body.append(badge);
    this.deps.reportInteractiveRects();
  }

  showFollowUps(): void {
    const row = this.deps.el.chipsRow;
    for (const chip of row.querySelectorAll("[data-followup]")) chip.remove();
    for (const text of FOLLOW_UPS) {
      const chip = this.create("button", "chip", text);
      chip.type = "button";
      chip.dataset.followup = "true";
      chip.addEventListener("click", () => this.deps.onFollowUp(text));
      row.append(chip);
    }
    this.deps.el.chipOpenWhats.hidden = !this.whatsappReplyReady;
    row.hidden = false;
    this.deps.reportInteractiveRects();
  }

  // Reading the scroll height forces a layout; chunks arrive many to a
  // frame, so the scroll waits for the next one.
  private scrollToEnd(): void {
    if (this.scrollPending) return;
    this.scrollPending = true;
    requestAnimationFrame(() => {
      this.scrollPending = false;
      this.body.scrollTop = this.body.scrollHeight;
    });
  }

  setSttLatency(ms: number): void {
    this.lastSttMs = ms;
    this.drawLatency();
  }

  drawLatency(): void {
    const seconds = (ms: number | null) => (ms === null ? "—" : `${(ms / 1000).toFixed(1)}s`);
    this.deps.el.latencyIndicator.textContent = `stt ${seconds(this.lastSttMs)} · resp ${seconds(this.lastFirstTokenMs)}`;
  }

  private restartSlowTimer(): void {
    if (this.slowTimer !== null) clearTimeout(this.slowTimer);
    this.slowTimer = setTimeout(() => {
      if (this.streaming) this.showSlowNotice();
    }, SLOW_NOTICE_MS);
  }

  private showSlowNotice(): void {
    if (this.body.querySelector(":scope > .response-slow-indicator")) return;
    const notice = this.create("div", "response-slow-indicator", "isso está demorando mais que o normal… ");
    notice.dataset.interactive = "true";
    const cancel = this.create("button", "chip", "cancelar");
    cancel.type = "button";
    cancel.addEventListener("click", () => this.cancelResponse());
    notice.append(cancel);
    this.body.append(notice);
    this.deps.reportInteractiveRects();
  }

  private endStreaming(): void {
    this.responseAbort = null;
    this.streaming = false;
    this.startedAt = null;
    this.deps.store.dispatch(generationActiveSet(false));
    if (this.slowTimer !== null) clearTimeout(this.slowTimer);
    this.slowTimer = null;
    this.responseElement?.classList.remove("cursor-blink");
    this.body.querySelector(":scope > .response-slow-indicator")?.remove();
  }
}
