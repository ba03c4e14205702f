import { HttpError, badRequest } from "./http.js";

// The local gateway has no language model: actions and chat answer with an
// honest description of what they received, so the whole path can be seen
// working without pretending to be an assistant.

export const NIVEIS = [
  { id: "economico", nome: "Bronze" },
  { id: "avancado", nome: "Prata" },
  { id: "maximo", nome: "Ouro" },
];

const cost = (economico, avancado, maximo) => ({ economico, avancado, maximo });
const paid = (id, nome, custoPorNivel) => ({ id, nome, gratuita: false, custoPorNivel });
const free = (id, nome) => ({ id, nome, gratuita: true, custoPorNivel: cost(0, 0, 0) });

export const ASSISTANTS = [
  {
    id: "reuniao",
    nome: "Reunião",
    fontesPadrao: { mic: true },
    acoes: [
      paid("analise-ao-vivo", "Análise ao vivo", cost(1, 2, 4)),
      paid("resumir", "Resumo", cost(1, 2, 4)),
      paid("listar-tarefas", "Lista de tarefas", cost(1, 2, 4)),
      paid("email-followup", "E-mail de follow-up", cost(2, 3, 5)),
      free("dica-rapida", "Dica rápida"),
    ],
  },
  {
    id: "assistente",
    nome: "Assistente",
    fontesPadrao: { mic: true },
    acoes: [
      paid("resumir", "Resumo", cost(1, 2, 4)),
      paid("criar-prompt", "Criar prompt", cost(1, 2, 3)),
      paid("resposta-colar", "Resposta para colar", cost(1, 2, 3)),
      free("dica-rapida", "Dica rápida"),
    ],
  },
  {
    id: "aula",
    nome: "Aula",
    fontesPadrao: { mic: false },
    acoes: [
      paid("resumir", "Resumo", cost(1, 2, 4)),
      paid("pontos-prova", "Pontos de prova", cost(1, 2, 4)),
      paid("flashcards", "Flashcards", cost(2, 3, 5)),
      paid("perguntas-provaveis", "Perguntas prováveis", cost(1, 2, 4)),
      paid("pontos-reforcar", "Pontos a reforçar", { economico: 1, avancado: 2 }),
    ],
  },
  {
    id: "video",
    nome: "Vídeo",
    fontesPadrao: { mic: false },
    acoes: [paid("resumir", "Resumo", cost(1, 2, 4)), paid("criar-script", "Criar roteiro", cost(2, 4, 6))],
  },
  {
    id: "partida",
    nome: "Partida",
    fontesPadrao: { mic: false },
    acoes: [
      paid("resumo-jogo", "Resumo do jogo", cost(1, 2, 4)),
      paid("organizacao-neutra", "Organização neutra", cost(1, 2, 4)),
      paid("leitura-neutra", "Leitura neutra", cost(1, 2, 4)),
    ],
  },
];

export function catalogue() {
  return { assistants: ASSISTANTS, niveis: NIVEIS };
}

function findAction(assistantId, acaoId) {
  const assistant = ASSISTANTS.find((a) => a.id === assistantId);
  const acao = assistant?.acoes.find((a) => a.id === acaoId);
  if (!acao) throw new HttpError(404, "acao_nao_encontrada", `Ação desconhecida: ${assistantId}/${acaoId}.`);
  return acao;
}

const quote = (text, max) => {
  const clean = text.replace(/\s+/g, " ").trim();
  return clean.length > max ? `…${clean.slice(clean.length - max)}` : clean;
};

// Validates the request and says what it costs, before anything is debited.
export function prepareAction(assistantId, acaoId, body) {
  const acao = findAction(assistantId, acaoId);
  if (typeof body.input !== "string") throw badRequest("O campo input deve ser um texto.");
  const nivel = NIVEIS.find((n) => n.id === body.nivel);
  if (!nivel) throw badRequest("O campo nivel deve ser economico, avancado ou maximo.");
  const creditos = acao.gratuita ? 0 : (acao.custoPorNivel[nivel.id] ?? 0);
  const palavras = body.input.split(/\s+/).filter(Boolean).length;
  const conteudo =
    `${acao.nome} (${nivel.nome}) — gateway local, sem modelo de linguagem.\n` +
    `Recebi ${palavras} palavra(s). Trecho final: “${quote(body.input, 160)}”`;
  return { creditos, conteudo };
}

const ROLES = new Set(["system", "user", "assistant"]);

export function validateChat(body) {
  const { messages } = body;
  const valid =
    Array.isArray(messages) &&
    messages.length > 0 &&
    messages.every((m) => typeof m === "object" && m !== null && ROLES.has(m.role) && typeof m.content === "string");
  if (!valid) throw badRequest("messages deve ser uma lista de {role, content}.");
  if (body.stream !== true) throw badRequest("Este gateway só responde em fluxo (stream: true).");
  return messages;
}

// The transcript block closes the request; the instructions above it name
// the tags too.
const TRANSCRIPT = /\n<transcricao>\n([\s\S]*)\n<\/transcricao>\s*$/;
const NEW_AUDIO = "— [pausa longa — provável novo áudio] —";

// A request for replies to voice messages gets the shape the app reads: a
// clean transcript, a summary and one tagged reply per line heard.
function repliesAnswer(content) {
  const heard = content.match(TRANSCRIPT)?.[1] ?? "";
  // Every line heard counts as a message of its own.
  const audios = heard
    .split("\n")
    .filter((line) => line.trim() !== NEW_AUDIO)
    .map((line) => line.replace(/^(eles|você): /, "").trim())
    .filter(Boolean);
  const lines = ["**Transcrição limpa**"];
  audios.forEach((audio, i) => lines.push(`Áudio ${i + 1}: ${quote(audio, 200)}`));
  lines.push("", "**Resumo**", `Gateway local: ${audios.length} áudio(s) ouvido(s); sem modelo de linguagem aqui.`, "", "**Respostas sugeridas**");
  audios.forEach((audio, i) => lines.push(`Sobre o áudio ${i + 1}:`, `<resposta>Recebi seu áudio sobre “${quote(audio, 60)}”. Já te respondo.</resposta>`));
  return lines.join("\n");
}

export function chatAnswer(messages, contexto) {
  const lastUser = [...messages].reverse().find((m) => m.role === "user");
  if (lastUser && lastUser.content.includes("<resposta>...</resposta>") && TRANSCRIPT.test(lastUser.content)) {
    return repliesAnswer(lastUser.content);
  }
  const pergunta = lastUser ? quote(lastUser.content, 280) : "(nenhuma)";
  return (
    `Gateway local: não há modelo de linguagem aqui, então esta é uma resposta de demonstração. ` +
    `Recebi ${messages.length} mensagem(ns) no contexto “${typeof contexto === "string" ? contexto : "sem contexto"}”. ` +
    `Última mensagem: “${pergunta}”`
  );
}
