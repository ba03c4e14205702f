// Ready-to-send replies tagged <resposta>…</resposta> in an answer.

const REPLY = /<resposta\b[^>]*>([\s\S]*?)<\/resposta>/gi;
const REPLY_TAG = /<\/?resposta\b[^>]*>/gi;
const SUGGESTED_HEADING = /respostas?\s+sugeridas?/i;

export function taggedReplies(text: string): string[] {
  return [...text.matchAll(REPLY)].map((m) => m[1].trim()).filter(Boolean);
}

// The answer as the user reads it: the tags gone, no gaps of more than one
// empty line.
export function withoutReplyTags(text: string): string {
  return text.replace(REPLY_TAG, "").replace(/\n{3,}/g, "\n\n");
}

// What "abrir Whats" copies: the first tagged reply; else what follows the
// suggested-replies heading; else the whole answer.
export function firstReplyForOpen(text: string): string {
  const [first] = taggedReplies(text);
  if (first !== undefined) return first;
  const lines = text.split("\n");
  const heading = lines.findIndex((line) => SUGGESTED_HEADING.test(line));
  if (heading < 0) return text;
  return lines.slice(heading + 1).join("\n").trim() || text;
}
