import { AuthError, clearAccessToken, type GatewayClient } from "../../gateway";
import type { Assistant, AssistantCatalogue, NivelId } from "../../gateway/types";
import { copyText } from "../clipboard";
import type { Connection } from "../connection";
import type { PanelRecord } from "../panels";
import { assistantFor, LEVEL_LABELS, paidActions, type CatalogueSource } from "./catalogue";
import { linkify } from "./linkify";
import { withTranscriptContext } from "./prompt";
import type { ResponseView } from "./responseView";

const ICONS: Record<string, string> = {
  resumir: "📝",
  "criar-script": "🎬",
  "criar-prompt": "✏️",
  "listar-tarefas": "✅",
  "email-followup": "✉️",
  "pontos-prova": "🎯",
  flashcards: "🃏",
  "analise-ao-vivo": "🔵",
  "resumo-jogo": "📋",
  "resposta-colar": "💬",
  "perguntas-provaveis": "❓",
  "pontos-reforcar": "💪",
  "organizacao-neutra": "📊",
  "leitura-neutra": "♠️",
};

export const END_TITLE_SAVED = "Transcrição encerrada e salva no histórico. O que você quer fazer com ela?";
export const END_TITLE_UNSAVED = "Transcrição encerrada, mas não salva no histórico — ela continua aqui na tela. O que você quer fazer com ela?";

export const actionIcon = (id: string): string => ICONS[id] ?? "🔹";

export function endActionInput(text: string, truncated: boolean): string {
  return truncated ? `(Trecho final de uma conversa mais longa.)\n\n${text}` : text;
}

export interface EndActionDeps {
  panel: PanelRecord;
  client: GatewayClient | null;
  connection: Connection;
  catalogue: CatalogueSource;
  view: ResponseView;
  reportInteractiveRects: () => void;
}

// The card offered when a round ends, and the paid action it runs, whose
// result stays in ENTREGA as the round's deliverable.
export class EndActions {
  constructor(private readonly deps: EndActionDeps) {}

  private el<K extends keyof HTMLElementTagNameMap>(tag: K, className: string, text?: string): HTMLElementTagNameMap[K] {
    const e = this.deps.panel.el.responseBody.ownerDocument.createElement(tag);
    if (className) e.className = className;
    if (text !== undefined) e.textContent = text;
    if (e instanceof HTMLButtonElement) e.type = "button";
    return e;
  }

  async showEndActions(text: string, truncated: boolean, saved = true): Promise<void> {
    const { panel, reportInteractiveRects } = this.deps;
    const body = panel.el.responseBody;
    const input = endActionInput(text, truncated);
    const card = this.el("div", "end-actions");
    card.dataset.interactive = "";
    const loading = this.el("p", "end-actions__loading", "carregando opções…");
    card.append(this.el("p", "end-actions__title", saved ? END_TITLE_SAVED : END_TITLE_UNSAVED), loading);
    this.deps.view.transcriptSaved = saved;
    body.replaceChildren(card);
    reportInteractiveRects();

    const catalogue = await this.deps.catalogue.load();
    if (!body.contains(card)) return;
    loading.remove();
    const assistant = catalogue ? this.assistantOf(catalogue) : undefined;
    if (!catalogue || !assistant) {
      const row = this.el("div", "end-actions__row");
      const summary = this.el("button", "chip chip--accent", "📝 Resumir · 1 crédito");
      summary.addEventListener("click", () => void this.runEndAction("assistente", "resumir", "Resumo", "economico", input));
      row.append(summary, this.later(input));
      card.append(row);
      reportInteractiveRects();
      return;
    }
    let level = "economico";
    const levels = this.el("div", "end-actions__row end-actions__niveis");
    const actions = this.el("div", "end-actions__row");
    const drawActions = () => {
      actions.replaceChildren();
      for (const action of paidActions(assistant)) {
        const cost = action.custoPorNivel?.[level] ?? 0;
        const chip = this.el("button", "chip chip--accent", `${actionIcon(action.id)} ${action.nome} · ${cost} créd`);
        chip.addEventListener("click", () => void this.runEndAction(assistant.id, action.id, action.nome, level, input));
        actions.append(chip);
      }
      actions.append(this.later(input));
      reportInteractiveRects();
    };
    for (const { id } of catalogue.niveis) {
      const chip = this.el("button", `chip${id === level ? " chip--active" : ""}`, LEVEL_LABELS[id] ?? id);
      chip.addEventListener("click", () => {
        level = id;
        for (const other of levels.children) other.classList.toggle("chip--active", other === chip);
        drawActions();
      });
      levels.append(chip);
    }
    card.append(levels, actions);
    drawActions();
  }

  private assistantOf(catalogue: AssistantCatalogue): Assistant | undefined {
    return assistantFor(catalogue, this.deps.panel.selectedIntent) ?? catalogue.assistants[0];
  }

  private later(input: string): HTMLButtonElement {
    const chip = this.el("button", "chip", "decidir depois");
    chip.addEventListener("click", () => {
      const { view } = this.deps;
      this.deps.panel.el.responseBody.replaceChildren();
      // No answer on screen: a follow-up is about the round alone.
      view.responseText = "";
      view.currentConversation = { mode: "record", baseMessages: [], roundTranscript: input };
      view.showFollowUps();
    });
    return chip;
  }

  async runEndAction(assistantId: string, actionId: string, name: string, level: string, input: string): Promise<void> {
    const { view, connection, client } = this.deps;
    view.currentConversation = {
      mode: "record",
      baseMessages: [{ role: "user", content: withTranscriptContext("Resultado do agente sobre a transcrição da sessão.", input) }],
    };
    view.whatsappReplyReady = false;
    if (!client) return;
    const attempt = async (): Promise<void> => {
      this.deps.panel.el.responseBody.replaceChildren();
      const abort = view.beginResponse("agente");
      if (view.responseElement) view.responseElement.textContent = "gerando…";
      try {
        const { conteudo } = await client.runAgentAction(assistantId, actionId, { input, nivel: level as NivelId });
        if (!view.owns(abort)) return;
        view.appendDelta(conteudo, abort);
        view.finishResponse({ uncertain: false }, abort);
        this.showDeliverable(name, conteudo);
      } catch (error) {
        // A newer response took the panel over; this one has nothing to say.
        if (view.owns(abort)) throw error;
      }
    };
    try {
      await connection.ensureAuthenticated();
      await attempt();
    } catch (error) {
      if (!(error instanceof AuthError)) {
        view.showGenerationError(error);
        return;
      }
      clearAccessToken();
      try {
        await connection.ensureAuthenticated({ forceRefresh: true });
        await attempt();
      } catch (again) {
        view.showGenerationError(again);
      }
    }
  }

  showDeliverable(title: string, text: string): void {
    const entrega = this.deps.panel.el.entregaBody;
    const body = this.el("div", "deliv-body", text);
    const copy = this.el("button", "chip chip--accent", "⧉ copiar");
    copy.addEventListener("click", () => void copyText(text).catch(() => false));
    const row = this.el("div", "deliv-actions");
    row.append(copy);
    entrega.replaceChildren(this.el("p", "deliv-title", title), body, row);
    linkify(body);
    this.deps.reportInteractiveRects();
  }
}
