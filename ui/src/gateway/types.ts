// Shapes of the gateway's answers as the pages read them. Fields the pages do
// not read are left out; the gateway may send more.

export interface AuthTokenResponse {
  accessToken: string;
  expiraEm: string;
  [key: string]: unknown;
}

export interface SttTokenResult {
  token: string;
  sttToken: string;
  expiresAt: unknown;
  sessionId?: string;
  heartbeatSec?: number;
}

export type CorteMotivo = "trial_esgotado" | "creditos_insuficientes" | "sessao_encerrada";

export type HeartbeatResult =
  | {
      status: "ok";
      secondsConsumed: number;
      trialSttSegundosRestantes: number | null;
      saldoAtual: number | null;
    }
  | { status: "cortada"; motivo: CorteMotivo };

export interface TrialStt {
  estado: string;
  segundosRestantes: number;
  segundosTotais: number;
}

export interface CreditsResponse {
  saldoAtual: number;
  trialStt?: TrialStt;
  [key: string]: unknown;
}

export interface CheckoutResponse {
  url: string;
  [key: string]: unknown;
}

export type ChatRole = "system" | "user" | "assistant";

export interface ChatMessage {
  role: ChatRole;
  content: string;
}

export interface ChatRequest {
  messages: ChatMessage[];
  contexto: "resposta_ao_vivo" | "assistente_customizado";
  [key: string]: unknown;
}

export interface ChatChunk {
  delta: { content?: string };
  finishReason: string | null;
}

export type NivelId = "economico" | "avancado" | "maximo";

export interface AssistantAction {
  id: string;
  nome: string;
  gratuita?: boolean;
  custoPorNivel?: Record<string, number>;
}

export interface Assistant {
  id: string;
  nome: string;
  fontesPadrao?: { mic?: boolean };
  acoes: AssistantAction[];
}

export interface AssistantCatalogue {
  assistants: Assistant[];
  niveis: { id: string; [key: string]: unknown }[];
}

export interface AgentActionRequest {
  input: string;
  nivel: NivelId;
  [key: string]: unknown;
}

export interface AgentActionResult {
  conteudo: string;
  uso?: { creditosDebitados?: number; [key: string]: unknown };
  [key: string]: unknown;
}
