import type { GatewayClient } from "../../gateway";
import type { Assistant, AssistantAction, AssistantCatalogue, NivelId } from "../../gateway/types";
import type { Connection } from "../connection";

export const DEFAULT_INTENT = "reuniao";
export const FALLBACK_ASSISTANT = "assistente";
export const LEVELS: readonly NivelId[] = ["economico", "avancado", "maximo"];
export const LEVEL_LABELS: Record<string, string> = { economico: "🥉 Bronze", avancado: "🥈 Prata", maximo: "🥇 Ouro" };
const PREFERRED_AUTO_ACTIONS = ["analise-ao-vivo", "organizacao-neutra", "leitura-neutra", "resumo-jogo", "resumir"];

export function paidActions(assistant: Assistant): AssistantAction[] {
  return assistant.acoes.filter((a) => !a.gratuita);
}

export function assistantFor(catalogue: AssistantCatalogue, intent: string): Assistant | undefined {
  return catalogue.assistants.find((a) => a.id === intent) ?? catalogue.assistants.find((a) => a.id === FALLBACK_ASSISTANT);
}

export interface AutoAction {
  // The assistant that sells the action: the intent's own, or the fallback.
  assistantId: string;
  actionId: string;
}

// The action an automatic comment runs for an intent: the first preferred
// one the assistant sells, else its first paid action.
export function pickAutoAction(catalogue: AssistantCatalogue, intent: string): AutoAction | null {
  const assistant = assistantFor(catalogue, intent);
  if (!assistant) return null;
  const paid = paidActions(assistant).map((a) => a.id);
  const actionId = PREFERRED_AUTO_ACTIONS.find((id) => paid.includes(id)) ?? paid[0];
  return actionId === undefined ? null : { assistantId: assistant.id, actionId };
}

// The catalogue is asked for at first need and kept for the page's life; a
// failed load is tried again next time.
export class CatalogueSource {
  private cached: AssistantCatalogue | null = null;

  constructor(
    private readonly client: GatewayClient | null,
    private readonly connection: Connection,
  ) {}

  async load(): Promise<AssistantCatalogue | null> {
    if (this.cached) return this.cached;
    if (!this.client) return null;
    try {
      await this.connection.ensureAuthenticated();
      this.cached = await this.client.listAssistants();
      return this.cached;
    } catch (error) {
      console.warn("[veloro] catálogo de agentes indisponível:", error);
      return null;
    }
  }
}
