// Which paid action makes a group's summary: the first assistant of the
// catalogue with a "resumir" action, else the first with any action.

export interface SummaryAction {
  assistantId: string;
  acao: string;
}

export const NO_SUMMARY_AGENT = "nenhum agente de resumo no catálogo";

// An action is listed either by its id or as a record with an `id`.
function actionIds(assistant: Record<string, unknown>): string[] {
  const acoes = Array.isArray(assistant.acoes) ? (assistant.acoes as unknown[]) : [];
  return acoes
    .map((a) => (typeof a === "string" ? a : typeof a === "object" && a !== null ? (a as { id?: unknown }).id : undefined))
    .filter((id): id is string => typeof id === "string" && id !== "");
}

export function findSummaryAction(assistants: unknown[]): SummaryAction {
  const entries = assistants
    .filter((a): a is Record<string, unknown> => typeof a === "object" && a !== null && typeof (a as { id?: unknown }).id === "string")
    .map((a) => ({ assistantId: a.id as string, acoes: actionIds(a) }));
  const withSummary = entries.find((e) => e.acoes.includes("resumir"));
  if (withSummary) return { assistantId: withSummary.assistantId, acao: "resumir" };
  const withAny = entries.find((e) => e.acoes.length > 0);
  if (withAny) return { assistantId: withAny.assistantId, acao: withAny.acoes[0] };
  throw new Error(NO_SUMMARY_AGENT);
}
