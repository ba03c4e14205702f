import { startLanguageStandIn } from "./language/index.js";
import { parseListen } from "./http.js";
import { startPaymentStandIn } from "./payment/index.js";
import { startSpeechStandIn } from "./speech/index.js";

// Starts the stand-ins named on the command line (speech, language,
// payment) in one process, each on the address and with the keys its
// variables give, until SIGTERM or Ctrl+C. Keys never appear in its output.

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} não definida`);
  return value;
}

function number(name, fallback) {
  const text = process.env[name];
  if (text === undefined || text === "") return fallback;
  const value = text === "Infinity" ? Infinity : Number(text);
  if (!(value >= 0)) throw new Error(`${name}=${text} inválida: esperado um número não negativo`);
  return value;
}

function json(name) {
  const text = process.env[name];
  if (!text) return undefined;
  try {
    return JSON.parse(text);
  } catch {
    throw new Error(`${name} inválida: esperado JSON`);
  }
}

const STARTERS = {
  speech: async () => {
    const at = parseListen(process.env.VELORO_STANDIN_SPEECH_LISTEN, "127.0.0.1:8788");
    const standIn = await startSpeechStandIn({ ...at, apiKey: required("VELORO_STANDIN_SPEECH_KEY"), record: false });
    return [standIn, `fala: concessão em ${standIn.origin}/v1/auth/grant, fluxo em ${standIn.url}`];
  },
  language: async () => {
    const at = parseListen(process.env.VELORO_STANDIN_LLM_LISTEN, "127.0.0.1:8789");
    const models = (process.env.VELORO_STANDIN_LLM_MODELS || "veloro-standin").split(",").map((m) => m.trim()).filter(Boolean);
    const standIn = await startLanguageStandIn({
      ...at,
      apiKey: required("VELORO_STANDIN_LLM_KEY"),
      models,
      record: false,
      wordDelayMs: number("VELORO_STANDIN_LLM_WORD_MS", 40),
      wordsPerChunk: number("VELORO_STANDIN_LLM_WORDS_PER_CHUNK", 1),
      answer: process.env.VELORO_STANDIN_LLM_ANSWER || undefined,
      plan: json("VELORO_STANDIN_LLM_PLAN"),
    }).catch((error) => {
      throw error instanceof TypeError ? new Error(`VELORO_STANDIN_LLM_PLAN inválida: ${error.message}`) : error;
    });
    return [standIn, `modelo de linguagem: ${standIn.baseUrl} (modelos ${models.join(", ")})`];
  },
  payment: async () => {
    const at = parseListen(process.env.VELORO_STANDIN_PAYMENT_LISTEN, "127.0.0.1:8790");
    const standIn = await startPaymentStandIn({
      ...at,
      secretKey: required("VELORO_STANDIN_PAYMENT_SECRET_KEY"),
      webhookSecret: required("VELORO_STANDIN_PAYMENT_WEBHOOK_SECRET"),
      webhookUrl: process.env.VELORO_STANDIN_PAYMENT_WEBHOOK_URL || undefined,
    });
    return [standIn, `pagamento: ${standIn.apiUrl}, webhook para ${standIn.webhookUrl ?? "(nenhum)"}`];
  },
};

const names = process.argv.slice(2);
if (names.length === 0 || names.some((name) => !(name in STARTERS))) {
  console.error(`uso: node src/main.js ${Object.keys(STARTERS).join("|")} ...`);
  process.exit(2);
}

const running = [];
try {
  for (const name of names) {
    const [standIn, line] = await STARTERS[name]();
    running.push(standIn);
    console.log(`stand-in ${line}`);
  }
} catch (error) {
  console.error(`stand-ins: ${error.message}`);
  await Promise.all(running.map((standIn) => standIn.close()));
  process.exit(1);
}

const stop = async () => {
  await Promise.all(running.map((standIn) => standIn.close()));
  process.exit(0);
};
process.once("SIGTERM", stop);
process.once("SIGINT", stop);
