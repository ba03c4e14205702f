import { AuthError, clearAccessToken, NoCreditsError, RateLimitError, UnexpectedGatewayError, type GatewayClient } from "../../gateway";
import type { SttBridge } from "../../stt";
import type { Connection } from "../connection";
import type { PanelRecord } from "../panels";
import { overlayState, type OverlayStore } from "../store";
import { LEVELS, LEVEL_LABELS, pickAutoAction, type CatalogueSource } from "./catalogue";
import { linkify } from "./linkify";
import type { ResponseView } from "./responseView";

export const AUTO_COMMENT_MS = 120_000;
const MIN_TRANSCRIPT = 80;
const MIN_GROWTH = 120;
const OVERLAP = 300;
export const MAX_INPUT = 12_000;

export const CREDITS_OFF_TEXT = "Comentário automático desligado: seus créditos acabaram. Coloque créditos e ligue de novo em “auto”.";
export const SIGN_IN_OFF_TEXT = "Comentário automático desligado: o Veloro recusou o acesso deste aparelho. Ligue de novo em “auto” quando a conexão voltar.";

// Why a comment did not come, for a failure the next tick tries again.
export function transientFailureText(error: unknown): string {
  const cause =
    error instanceof RateLimitError
      ? "muitas requisições"
      : error instanceof UnexpectedGatewayError
        ? `o servidor respondeu ${error.status}`
        : "sem conexão com o Veloro";
  return `Comentário automático falhou (${cause}) — tento de novo no próximo ciclo.`;
}

// The text an automatic comment reads: what is new since the last one, with
// some of what came before so it keeps the thread, at most 12000 characters.
export function autoCommentInput(text: string, previous: number): string {
  const input = text.slice(Math.max(0, previous - OVERLAP));
  return input.length > MAX_INPUT ? input.slice(-MAX_INPUT) : input;
}

export interface AutoCommentDeps {
  store: OverlayStore;
  panel: PanelRecord;
  client: GatewayClient | null;
  stt: SttBridge | null;
  connection: Connection;
  catalogue: CatalogueSource;
  view: ResponseView;
  storage: Storage | null;
  reportInteractiveRects: () => void;
  // The two-minute clock; tests hand in one they turn by hand.
  timers?: IntervalTimers;
}

export interface IntervalTimers {
  setInterval(run: () => void, ms: number): ReturnType<typeof setInterval>;
  clearInterval(handle: ReturnType<typeof setInterval>): void;
}

const realTimers: IntervalTimers = {
  setInterval: (run, ms) => setInterval(run, ms),
  clearInterval: (handle) => clearInterval(handle),
};

function store(storage: Storage | null, key: string, value: string): void {
  try {
    storage?.setItem(key, value);
  } catch {
    // The switch holds for this page's life all the same.
  }
}

// Automatic comments: a paid agent action over the new part of the round's
// transcript every two minutes while the round records.
export class AutoComments {
  private readonly timers: IntervalTimers;

  constructor(private readonly deps: AutoCommentDeps) {
    this.timers = deps.timers ?? realTimers;
    const toggle = deps.panel.el.autoToggle;
    toggle.addEventListener("click", () => {
      if (deps.panel.autoCommentEnabled) {
        this.setAutoComment(false);
        deps.reportInteractiveRects();
      } else {
        this.showAutoInfoCard();
      }
    });
    this.drawToggle();
  }

  private drawToggle(): void {
    const toggle = this.deps.panel.el.autoToggle;
    toggle.textContent = this.deps.panel.autoCommentEnabled ? "auto: ligado" : "auto: desligado";
    toggle.classList.toggle("on", this.deps.panel.autoCommentEnabled);
  }

  setAutoComment(on: boolean): void {
    this.deps.panel.autoCommentEnabled = on;
    store(this.deps.storage, "veloro.autoComment", on ? "1" : "0");
    this.drawToggle();
    if (on && overlayState(this.deps.store).session.mode === "record") this.startTimer();
    else this.stopTimer();
  }

  // Round start and resume; the baseline is the transcript as it stands.
  startTimer(): void {
    const { panel, stt } = this.deps;
    this.stopTimer();
    panel.lastAutoLen = stt?.rollingTranscript().length ?? 0;
    panel.autoTimer = this.timers.setInterval(() => void this.autoCommentTick(), AUTO_COMMENT_MS);
  }

  startTimerIfOn(): void {
    if (this.deps.panel.autoCommentEnabled) this.startTimer();
  }

  stopTimer(): void {
    if (this.deps.panel.autoTimer !== null) this.timers.clearInterval(this.deps.panel.autoTimer);
    this.deps.panel.autoTimer = null;
  }

  async autoCommentTick(): Promise<void> {
    const { panel, client, stt, store, view } = this.deps;
    if (!panel.autoCommentEnabled || !client || overlayState(store).session.mode !== "record") return;
    const text = (stt?.rollingTranscript() ?? "").trim();
    if (text.length < MIN_TRANSCRIPT) return;
    const previous = panel.lastAutoLen;
    if (text.length - previous < MIN_GROWTH) return;
    panel.lastAutoLen = text.length;
    const catalogue = await this.deps.catalogue.load();
    const action = catalogue ? pickAutoAction(catalogue, panel.selectedIntent) : null;
    if (!action) return;
    panel.el.responseBody.querySelector(":scope > .msg--falha")?.remove();
    const body = view.appendMessage("auto", "analisando…");
    try {
      const { conteudo } = await this.runAction(action.assistantId, action.actionId, autoCommentInput(text, previous));
      body.textContent = conteudo;
      linkify(body);
      void this.deps.connection.refreshCredits();
      view.responseText = conteudo;
      view.whatsappReplyReady = false;
      view.currentConversation = { mode: "record", baseMessages: [{ role: "assistant", content: conteudo }] };
      view.showFollowUps();
    } catch (error) {
      const message = body.closest(".msg");
      if (error instanceof NoCreditsError || error instanceof AuthError) {
        // Only the account can end the feature; the user is told why.
        this.setAutoComment(false);
        body.textContent = error instanceof NoCreditsError ? CREDITS_OFF_TEXT : SIGN_IN_OFF_TEXT;
        message?.classList.add("msg--desligado");
      } else {
        // The same stretch of the round is read again at the next tick.
        panel.lastAutoLen = previous;
        body.textContent = transientFailureText(error);
        message?.classList.add("msg--falha");
      }
    }
    this.deps.reportInteractiveRects();
  }

  // A token the gateway no longer knows is exchanged once more before the
  // sign-in counts as refused.
  private async runAction(assistantId: string, actionId: string, input: string): Promise<{ conteudo: string }> {
    const { client, connection, panel } = this.deps;
    if (!client) throw new Error("sem gateway");
    const run = () => client.runAgentAction(assistantId, actionId, { input, nivel: panel.autoNivel });
    try {
      await connection.ensureAuthenticated();
      return await run();
    } catch (error) {
      if (!(error instanceof AuthError)) throw error;
      clearAccessToken();
      await connection.ensureAuthenticated({ forceRefresh: true });
      return await run();
    }
  }

  showAutoInfoCard(): void {
    const { panel } = this.deps;
    const body = panel.el.responseBody;
    body.querySelector(":scope > .auto-info")?.remove();
    body.querySelector(":scope > .empty-state")?.remove();
    const doc = body.ownerDocument;
    const el = <K extends keyof HTMLElementTagNameMap>(tag: K, className: string, text?: string) => {
      const e = doc.createElement(tag);
      e.className = className;
      if (text !== undefined) e.textContent = text;
      return e;
    };
    const card = el("div", "auto-info");
    card.dataset.interactive = "";
    card.append(
      el("p", "auto-info__t", "🔵 Comentário automático"),
      el(
        "p",
        "auto-info__d",
        "O Agente comenta sozinho a cada ~2 min — análise ao vivo da conversa, no fio. Cada comentário usa créditos (você acompanha o consumo na pílula) e pode ser desligado a qualquer momento. Escolha o nível do comentário:",
      ),
    );
    const levels = el("div", "chips-row end-actions__niveis");
    for (const level of LEVELS) {
      const chip = el("button", `chip${level === panel.autoNivel ? " chip--active" : ""}`, LEVEL_LABELS[level]);
      chip.type = "button";
      chip.addEventListener("click", () => {
        panel.autoNivel = level;
        store(this.deps.storage, "veloro.autoComment.nivel", level);
        for (const other of levels.children) other.classList.toggle("chip--active", other === chip);
      });
      levels.append(chip);
    }
    const choices = el("div", "chips-row");
    const on = el("button", "chip chip--accent", "Ligar");
    const later = el("button", "chip", "Agora não");
    on.type = later.type = "button";
    on.addEventListener("click", () => {
      card.remove();
      this.setAutoComment(true);
      this.deps.reportInteractiveRects();
    });
    later.addEventListener("click", () => {
      card.remove();
      this.deps.reportInteractiveRects();
    });
    choices.append(on, later);
    card.append(levels, choices);
    body.append(card);
    body.scrollTop = body.scrollHeight;
    this.deps.reportInteractiveRects();
  }
}
