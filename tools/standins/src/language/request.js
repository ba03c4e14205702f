import { invalid } from "./errors.js";

// Checks a Chat Completions request as the API does for the fields the
// stand-in reads; other fields are accepted and ignored.

const ROLES = new Set(["system", "developer", "user", "assistant", "tool"]);

const contentValid = (message) =>
  typeof message.content === "string" ||
  (Array.isArray(message.content) && message.content.every((part) => typeof part === "object" && part !== null && typeof part.type === "string")) ||
  (message.content === null && message.role === "assistant");

export function readChatRequest(body) {
  if (typeof body !== "object" || body === null || Array.isArray(body)) throw invalid("We could not parse the JSON body of your request.");
  const { model, messages, stream = false, stream_options: streamOptions, max_tokens: maxTokens, max_completion_tokens: maxCompletionTokens } = body;
  if (typeof model !== "string" || model === "") throw invalid("you must provide a model parameter", "model");
  if (!Array.isArray(messages) || messages.length === 0) throw invalid("'messages' must be a non-empty array", "messages");
  messages.forEach((message, i) => {
    if (typeof message !== "object" || message === null || !ROLES.has(message.role)) throw invalid(`Invalid value for 'messages[${i}].role'.`, `messages[${i}].role`);
    if (!contentValid(message)) throw invalid(`Invalid type for 'messages[${i}].content'.`, `messages[${i}].content`);
  });
  if (typeof stream !== "boolean") throw invalid("'stream' must be a boolean", "stream");
  if (streamOptions !== undefined && streamOptions !== null && !stream) {
    throw invalid("The 'stream_options' parameter is only allowed when 'stream' is enabled.", "stream_options");
  }
  const limit = maxCompletionTokens ?? maxTokens;
  if (limit !== undefined && limit !== null && !(Number.isInteger(limit) && limit > 0)) throw invalid("'max_tokens' must be a positive integer", "max_tokens");
  return { model, messages, stream, includeUsage: streamOptions?.include_usage === true, maxTokens: limit ?? null };
}
