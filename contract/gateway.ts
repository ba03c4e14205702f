// The gateway's contract: what the pages send and what the gateway answers,
// on HTTP and on the tab-audio sockets. The pages and the gateway both
// import this file, so the two cannot drift. Fields the pages do not read
// may still be sent by the gateway; an index signature says so.

/** Every error answer: a stable code, a message for people, the request's id. */
export interface ErrorBody {
  codigo: string;
  mensagem: string;
  correlationId: string;
  [key: string]: unknown;
}

export interface AuthTokenRequest {
  credencialSessao: string;
  deviceId: string;
}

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

export interface CheckoutRequest {
  sku: string;
  urlRetorno?: string;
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

// Tab groups (HTTP).

export interface GroupSummary {
  id: string;
  nome: string;
  creditos: number;
  arquivado: boolean;
}

export interface GroupList {
  saldoConta: number;
  maxAtivas: number;
  grupos: GroupSummary[];
}

export interface GroupAnswer {
  grupo: GroupSummary;
  saldoConta: number;
}

export interface PairingCodeAnswer {
  hash: string;
}

// The desktop's tab-audio socket (/v1/tab-audio): JSON text frames, `t` names each.

export type PageToGateway =
  | { t: "hello"; protocol: 1; token: string }
  | { t: "subscribe"; grupos?: string[] }
  | { t: "result"; grupoId: string; kind: string; titulo: string; texto: string };

export interface GroupBudget {
  grupoId: string;
  segundosRestantes: number;
  fontesAtivas: number;
  creditosCarteira: number;
}

export type GatewayToPage =
  | { t: "welcome" }
  | { t: "subscribed" }
  | { t: "error"; code: string }
  | { t: "transcript"; grupoId: string; source?: { title: string }; isFinal: boolean; text: string }
  | ({ t: "budget" } & GroupBudget)
  | { t: "budget_exhausted"; grupoId: string };

// A paired browser tab's socket (/v1/tab-audio/source). Besides these JSON
// text frames, a paired tab sends its audio as binary frames: 16-bit
// little-endian mono PCM at 16 kHz, transcribed by the gateway. The tab's
// new title follows as "title". The welcome names the group and its budget
// with this tab counted; every budget of the group after it reaches its tabs
// as it reaches the pages.

export type SourceToGateway =
  | { t: "hello"; protocol: 1; codigo: string; titulo?: string }
  | { t: "title"; titulo: string };

export type GatewayToSource =
  | ({ t: "welcome"; nome: string } & GroupBudget)
  | { t: "error"; code: string }
  | ({ t: "budget" } & GroupBudget)
  | { t: "budget_exhausted"; grupoId: string };
