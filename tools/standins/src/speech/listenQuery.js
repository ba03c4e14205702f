// The live endpoint's query parameters, checked against the values the
// provider documents; a bad one is refused at the handshake with a 400,
// as the provider does. Parameters it does not know are left alone.

const BOOLEAN = /^(true|false)$/;
const WHOLE = /^\d+$/;
const ENCODINGS = new Set(["linear16", "linear32", "flac", "alaw", "mulaw", "amr-nb", "amr-wb", "opus", "ogg-opus", "speex", "g729"]);
// Model families and their documented variants (nova-3-medical, nova-2-meeting, ...).
const MODEL = /^(nova-3|nova-2|nova|enhanced|base)(-[a-z]+)?$/;
// A BCP-47 tag such as pt-BR, or the multilingual mode.
const LANGUAGE = /^(multi|[a-z]{2,3}(-[A-Za-z0-9]{2,8})*)$/;

const BOOLEANS = [
  "interim_results",
  "punctuate",
  "smart_format",
  "vad_events",
  "no_delay",
  "diarize",
  "filler_words",
  "profanity_filter",
  "numerals",
  "multichannel",
  "dictation",
  "measurements",
];

const CHECKS = [
  ["model", (v) => MODEL.test(v), "um modelo documentado (nova-3, nova-2, ...)"],
  ["encoding", (v) => ENCODINGS.has(v), `uma destas: ${[...ENCODINGS].join(", ")}`],
  ["sample_rate", (v) => WHOLE.test(v) && Number(v) > 0, "um inteiro positivo"],
  ["channels", (v) => WHOLE.test(v) && Number(v) > 0, "um inteiro positivo"],
  ["language", (v) => LANGUAGE.test(v), "uma etiqueta BCP-47 (pt-BR) ou multi"],
  ["endpointing", (v) => v === "false" || WHOLE.test(v), "false ou milissegundos inteiros"],
  ["utterance_end_ms", (v) => WHOLE.test(v), "milissegundos inteiros"],
  ...BOOLEANS.map((name) => [name, (v) => BOOLEAN.test(v), "true ou false"]),
];

export class ListenQueryError extends Error {}

// The stream's settings as the responder needs them; throws a
// ListenQueryError naming the first bad parameter.
export function readListenQuery(query) {
  for (const [name, valid, expected] of CHECKS) {
    const value = query.get(name);
    if (value !== null && !valid(value)) throw new ListenQueryError(`${name}=${value} inválido: esperado ${expected}`);
  }
  const encoding = query.get("encoding");
  // Raw audio carries no header, so its rate must be given.
  if (encoding && !query.get("sample_rate")) throw new ListenQueryError("sample_rate é obrigatório quando encoding é dado");
  const endpointing = query.get("endpointing");
  const utteranceEnd = query.get("utterance_end_ms");
  return {
    model: query.get("model") ?? "base",
    encoding,
    sampleRate: Number(query.get("sample_rate") ?? 16000),
    channels: Number(query.get("channels") ?? 1),
    interimResults: query.get("interim_results") === "true",
    vadEvents: query.get("vad_events") === "true",
    // 10 ms is the provider's default end-pointing silence.
    endpointingMs: endpointing === "false" ? null : Number(endpointing ?? 10),
    utteranceEndMs: utteranceEnd === null ? null : Number(utteranceEnd),
  };
}
