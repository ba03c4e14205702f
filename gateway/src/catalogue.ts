import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import type { AssistantCatalogue } from "../../contract/gateway.ts";
import { HttpError } from "./errors.ts";

// What is sold and what the assistants offer, read from the files beside the
// service so prices and actions change without a code change.

export interface CreditPackage {
  sku: string;
  creditos: number;
  /** Price in centavos of BRL. */
  precoCentavos: number;
  nome: string;
}

// A path, not `new URL(…, import.meta.url)`, which the pages' test runner rewrites as a web asset.
const CATALOGUE_DIR = join(dirname(fileURLToPath(import.meta.url)), "..", "catalogue");
const readJson = <T>(name: string): T => JSON.parse(readFileSync(join(CATALOGUE_DIR, name), "utf8")) as T;

export const CREDIT_PACKAGES: ReadonlyMap<string, CreditPackage> = new Map(
  readJson<CreditPackage[]>("skus.json").map((p) => [p.sku, p]),
);

export const DEFAULT_SKU = "creditos-2990";

export function creditPackage(sku: string): CreditPackage {
  const pacote = CREDIT_PACKAGES.get(sku);
  if (!pacote) throw new HttpError(400, "sku_invalido", `Pacote desconhecido: ${sku}.`);
  return pacote;
}

export interface ActionPrompt {
  /** The catalogue's version, kept with every debit so a charge can be traced to its prompt. */
  versao: string;
  sistema: string;
}

// One versioned file holds the assistants, their actions' prices and the
// prompts behind them: what /v1/assistants shows and what the model is told
// cannot drift apart.
interface CatalogueFile extends AssistantCatalogue {
  versao: string;
  prompts: {
    padrao: string;
    acoes: Record<string, Record<string, string>>;
    niveis: Record<string, string>;
  };
}

const FILE = readJson<CatalogueFile>("assistants.json");
export const ASSISTANT_CATALOGUE: AssistantCatalogue = { assistants: FILE.assistants, niveis: FILE.niveis };
const PROMPTS = { versao: FILE.versao, ...FILE.prompts };

export function findAction(assistantId: string, acaoId: string) {
  const acao = ASSISTANT_CATALOGUE.assistants.find((a) => a.id === assistantId)?.acoes.find((a) => a.id === acaoId);
  if (!acao) throw new HttpError(404, "acao_nao_encontrada", `Ação desconhecida: ${assistantId}/${acaoId}.`);
  return acao;
}

export function actionCost(assistantId: string, acaoId: string, nivel: string): number {
  const acao = findAction(assistantId, acaoId);
  if (acao.gratuita) return 0;
  const cost = acao.custoPorNivel?.[nivel];
  if (cost === undefined) throw new HttpError(400, "nivel_indisponivel", `A ação ${acao.nome} não tem o nível ${nivel}.`);
  return cost;
}

export function actionPrompt(assistantId: string, acaoId: string, nivel: string): ActionPrompt {
  const acao = findAction(assistantId, acaoId);
  const especifico = PROMPTS.acoes[assistantId]?.[acaoId] ?? PROMPTS.padrao.replace("{acao}", acao.nome);
  const porNivel = PROMPTS.niveis[nivel] ?? "";
  return { versao: PROMPTS.versao, sistema: [especifico, porNivel].filter(Boolean).join("\n\n") };
}
