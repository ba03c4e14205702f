import { Ajv, type JSONSchemaType, type ValidateFunction } from "ajv";
import type {
  AgentActionRequest,
  AuthTokenRequest,
  ChatMessage,
  CheckoutRequest,
  NivelId,
  PageToGateway,
  SourceToGateway,
} from "../../contract/gateway.ts";
import { badRequest } from "./errors.ts";

// Every body and socket message is checked against its schema before a
// route reads it. Sizes are bounded here too: ids, names and texts.

const ajv = new Ajv({ allErrors: false, strict: true });

export const LIMITS = {
  deviceId: 200,
  groupName: 80,
  groupId: 64,
  transcriptText: 4000,
  resultText: 100_000,
  chatMessages: 200,
  chatContent: 200_000,
  actionInput: 200_000,
};

export interface Validator<T> {
  (value: unknown): T;
}

// A failed check is a 400 with the route's own message, naming the field.
function validator<T>(schema: JSONSchemaType<T>, mensagem: string): Validator<T> {
  const check: ValidateFunction<T> = ajv.compile(schema);
  return (value) => {
    if (check(value)) return value;
    const error = check.errors?.[0];
    const campo = error ? error.instancePath.replace(/^\//, "").replace(/\//g, ".") || (error.params as { missingProperty?: string }).missingProperty : undefined;
    throw badRequest(mensagem, campo ? { campo } : {});
  };
}

const text = (maxLength: number, minLength = 0) => ({ type: "string", minLength, maxLength }) as const;

export const emptyBody = validator<Record<string, never>>(
  { type: "object", additionalProperties: true, required: [] } as unknown as JSONSchemaType<Record<string, never>>,
  "O corpo da requisição deve ser um objeto JSON.",
);

export const authTokenBody = validator<AuthTokenRequest>(
  {
    type: "object",
    required: ["credencialSessao", "deviceId"],
    properties: {
      credencialSessao: text(512),
      deviceId: { type: "string", minLength: 1, maxLength: LIMITS.deviceId, pattern: "\\S" },
    },
  },
  "credencialSessao e deviceId são obrigatórios.",
);

export const checkoutBody = validator<CheckoutRequest>(
  {
    type: "object",
    required: ["sku"],
    properties: { sku: text(64, 1), urlRetorno: { type: "string", maxLength: 2048, nullable: true } },
  } as JSONSchemaType<CheckoutRequest>,
  "sku é obrigatório; urlRetorno, quando dado, é um endereço.",
);

const NIVEIS: NivelId[] = ["economico", "avancado", "maximo"];

export const actionBody = validator<AgentActionRequest>(
  {
    type: "object",
    required: ["input", "nivel"],
    properties: { input: text(LIMITS.actionInput), nivel: { type: "string", enum: NIVEIS } },
  } as unknown as JSONSchemaType<AgentActionRequest>,
  "input deve ser um texto e nivel um de economico, avancado ou maximo.",
);

export interface ChatBody {
  messages: ChatMessage[];
  contexto?: string;
  stream: true;
}

export const chatBody = validator<ChatBody>(
  {
    type: "object",
    required: ["messages", "stream"],
    properties: {
      messages: {
        type: "array",
        minItems: 1,
        maxItems: LIMITS.chatMessages,
        items: {
          type: "object",
          required: ["role", "content"],
          properties: { role: { type: "string", enum: ["system", "user", "assistant"] }, content: text(LIMITS.chatContent) },
        },
      },
      contexto: { type: "string", maxLength: 64, nullable: true },
      stream: { type: "boolean", const: true },
    },
  } as unknown as JSONSchemaType<ChatBody>,
  "messages deve ser uma lista de {role, content}, com stream: true.",
);

export const groupCreateBody = validator<{ nome: string }>(
  { type: "object", required: ["nome"], properties: { nome: { type: "string", maxLength: 1000, pattern: "\\S" } } },
  "nome é obrigatório.",
);

export const allocateBody = validator<{ creditos: number }>(
  { type: "object", required: ["creditos"], properties: { creditos: { type: "integer", minimum: 1, maximum: 1_000_000 } } },
  "creditos deve ser um inteiro positivo.",
);

export const archiveBody = validator<{ arquivado: boolean }>(
  { type: "object", required: ["arquivado"], properties: { arquivado: { type: "boolean" } } },
  "arquivado deve ser verdadeiro ou falso.",
);

// Socket messages: a message that fails its schema is answered with an
// error code, never with a dropped socket.

type Checked<T> = (value: unknown) => value is T;

function guard<T>(schema: JSONSchemaType<T>): Checked<T> {
  const check = ajv.compile(schema);
  return (value): value is T => check(value);
}

export const isPageMessage = guard<PageToGateway>({
  oneOf: [
    {
      type: "object",
      required: ["t", "protocol", "token"],
      properties: { t: { type: "string", const: "hello" }, protocol: { type: "integer" }, token: text(512) },
    },
    {
      type: "object",
      required: ["t"],
      properties: {
        t: { type: "string", const: "subscribe" },
        grupos: { type: "array", maxItems: 100, items: text(LIMITS.groupId), nullable: true },
      },
    },
    {
      type: "object",
      required: ["t", "grupoId", "texto"],
      properties: {
        t: { type: "string", const: "result" },
        grupoId: text(LIMITS.groupId),
        kind: { type: "string", maxLength: 64 },
        titulo: { type: "string", maxLength: 500 },
        texto: text(LIMITS.resultText),
      },
    },
  ],
} as unknown as JSONSchemaType<PageToGateway>);

export const isSourceMessage = guard<SourceToGateway>({
  oneOf: [
    {
      type: "object",
      required: ["t", "protocol", "codigo"],
      properties: {
        t: { type: "string", const: "hello" },
        protocol: { type: "integer" },
        codigo: text(64),
        titulo: { type: "string", maxLength: 2000 },
      },
    },
    {
      type: "object",
      required: ["t", "titulo"],
      properties: { t: { type: "string", const: "title" }, titulo: { type: "string", maxLength: 2000 } },
    },
  ],
} as unknown as JSONSchemaType<SourceToGateway>);
