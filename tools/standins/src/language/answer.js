// The stand-in has no model: it answers with an honest description of what
// it received, the same text for the same request. A request for replies to
// voice messages (the WhatsApp agent's) gets the shape the app reads, one
// <resposta> per line heard.

// The transcript block closes the message it is in.
const TRANSCRIPT = /\n<transcricao>\n([\s\S]*)\n<\/transcricao>\s*$/;
const REPLY_FORMAT = "<resposta>...</resposta>";
const NEW_AUDIO = "— [pausa longa — provável novo áudio] —";

// A message's text, whether its content is a string or a list of parts.
function textOf(message) {
  const { content } = message;
  if (typeof content === "string") return content;
  if (Array.isArray(content)) return content.map((part) => (part?.type === "text" ? part.text : "")).join("");
  return "";
}

const quote = (text, max) => {
  const clean = text.replace(/\s+/g, " ").trim();
  return clean.length > max ? `…${clean.slice(clean.length - max)}` : clean;
};

function repliesAnswer(heard) {
  // Every line heard counts as a message of its own.
  const audios = heard
    .split("\n")
    .filter((line) => line.trim() !== NEW_AUDIO)
    .map((line) => line.replace(/^(eles|você): /, "").trim())
    .filter(Boolean);
  const lines = ["**Transcrição limpa**"];
  audios.forEach((audio, i) => lines.push(`Áudio ${i + 1}: ${quote(audio, 200)}`));
  lines.push("", "**Resumo**", `Modelo de teste: ${audios.length} áudio(s) ouvido(s); nenhum modelo de linguagem aqui.`, "", "**Respostas sugeridas**");
  audios.forEach((audio, i) => lines.push(`Sobre o áudio ${i + 1}:`, `<resposta>Recebi seu áudio sobre “${quote(audio, 60)}”. Já te respondo.</resposta>`));
  return lines.join("\n");
}

export function answerFor(messages) {
  const texts = messages.map(textOf);
  const asksForReplies = texts.some((text) => text.includes(REPLY_FORMAT));
  const heard = texts.map((text) => text.match(TRANSCRIPT)?.[1]).filter((block) => block !== undefined).at(-1);
  if (asksForReplies && heard !== undefined) return repliesAnswer(heard);
  const lastUser = [...messages].reverse().find((m) => m.role === "user");
  const instructions = messages.filter((m) => m.role === "system" || m.role === "developer").map(textOf).join("\n");
  return (
    `Modelo de teste: não há modelo de linguagem aqui, então esta resposta só descreve o pedido. ` +
    `Recebi ${messages.length} mensagem(ns), com ${instructions.length} caractere(s) de instruções. ` +
    `Última mensagem: “${lastUser ? quote(textOf(lastUser), 280) : "(nenhuma)"}”`
  );
}

// A rough token count (about four characters a token), the same for the
// same text; the stand-in has no tokenizer of any real model.
export const tokensOf = (text) => Math.ceil(text.length / 4);
