import { make, setLine } from "../groups/dom";
import { failureText, segment } from "../groups/request";
import type { GroupsSession } from "../groups/session";
import { findSummaryAction } from "./summaryAction";

export const SUMMARY_PERIOD_MS = 90_000;
export const MIN_NEW_TEXT = 20;
export const NOTHING_NEW = "sem transcrição nova pra resumir ainda";

interface ActionAnswer {
  conteudo?: unknown;
  uso?: { creditosDebitados?: unknown };
}

export interface SummaryTargets {
  resumoMsg: HTMLElement;
  resultados: HTMLElement;
  // Hands the summary to the live socket for the web mirror.
  publish(texto: string): void;
}

// The group's final results, and summaries of what came since the last one.
export class Summaries {
  private transcript = "";
  private summarisedLength = 0;
  private summarising = false;
  private catalogue: unknown[] | null = null;

  constructor(
    private readonly session: GroupsSession,
    private readonly targets: SummaryTargets,
  ) {}

  addFinal(text: string): void {
    if (text === "") return;
    this.transcript = this.transcript ? `${this.transcript} ${text}` : text;
  }

  async summarize(automatic: boolean): Promise<void> {
    if (this.summarising) return;
    const { resumoMsg } = this.targets;
    const fresh = this.transcript.slice(this.summarisedLength).trim();
    if (fresh.length < MIN_NEW_TEXT) {
      if (!automatic) setLine(resumoMsg, NOTHING_NEW, "muted");
      return;
    }
    this.summarising = true;
    setLine(resumoMsg, "gerando…", "muted");
    try {
      const { assistantId, acao } = findSummaryAction(await this.loadCatalogue());
      const answer = await this.session.request<ActionAnswer>("POST", `/v1/assistants/${segment(assistantId)}/acoes/${segment(acao)}`, {
        input: fresh,
        nivel: "economico",
      });
      // Text that arrived while the summary was made counts as covered.
      this.summarisedLength = this.transcript.length;
      const conteudo = typeof answer.conteudo === "string" ? answer.conteudo : String(answer.conteudo ?? "");
      const result = conteudo || "(vazio)";
      this.addResult("resumo", result);
      const charged = answer.uso?.creditosDebitados;
      setLine(resumoMsg, charged === undefined || charged === null ? "" : `−${String(charged)} créd`, "muted");
      this.targets.publish(result);
    } catch (error) {
      setLine(resumoMsg, failureText(error), "err");
    } finally {
      this.summarising = false;
    }
  }

  private async loadCatalogue(): Promise<unknown[]> {
    if (!this.catalogue) {
      const answer = await this.session.request<{ assistants?: unknown }>("GET", "/v1/assistants");
      this.catalogue = Array.isArray(answer.assistants) ? answer.assistants : [];
    }
    return this.catalogue;
  }

  private addResult(kind: string, text: string): void {
    const doc = this.targets.resultados.ownerDocument;
    const card = make(doc, "div", "card result");
    card.append(make(doc, "div", "muted", `${kind} · ${new Date().toLocaleTimeString()}`), make(doc, "div", "result-text", text));
    this.targets.resultados.prepend(card);
  }
}
