import { randomUUID } from "node:crypto";

// The provider's server messages, in the shapes its documentation gives.
// Tests build scripted answers with the same functions.

const MODEL_UUID = "1dbdfb4d-85b2-4659-9e71-ae8e7d5e1d3c";

const FAMILY = /^(nova-3|nova-2|nova|enhanced|base)/;

function modelInfo(model = "nova-3") {
  const arch = FAMILY.exec(model)?.[1] ?? model;
  return { name: `general-${arch}`, version: "2024-11-18.0", arch };
}

// Words spread evenly over the stretch they were heard in.
function wordsOf(transcript, start, duration, confidence) {
  const tokens = transcript.split(/\s+/).filter(Boolean);
  const step = tokens.length ? duration / tokens.length : 0;
  const round = (x) => Math.round(x * 1000) / 1000;
  return tokens.map((token, i) => ({
    word: token.toLowerCase().replace(/[.,!?;:…]+$/, ""),
    start: round(start + i * step),
    end: round(start + (i + 1) * step),
    confidence,
    punctuated_word: token,
  }));
}

export function results({
  transcript,
  isFinal = true,
  speechFinal = isFinal,
  fromFinalize = false,
  start = 0,
  duration = 1,
  confidence = 0.9,
  languages,
  words,
  channels = 1,
  requestId = randomUUID(),
  model = "nova-3",
} = {}) {
  const alternative = { transcript, confidence, words: words ?? wordsOf(transcript, start, duration, confidence) };
  if (languages) alternative.languages = languages;
  return {
    type: "Results",
    channel_index: [0, channels],
    duration,
    start,
    is_final: isFinal,
    speech_final: speechFinal,
    from_finalize: fromFinalize,
    channel: { alternatives: [alternative] },
    metadata: { request_id: requestId, model_info: modelInfo(model), model_uuid: MODEL_UUID },
  };
}

export function utteranceEnd(lastWordEnd = 0, channels = 1) {
  return { type: "UtteranceEnd", channel: [0, channels], last_word_end: lastWordEnd };
}

export function speechStarted(timestamp, channels = 1) {
  return { type: "SpeechStarted", channel: [0, channels], timestamp };
}

export function metadata({ requestId, sha256, created, duration, channels, model = "nova-3" }) {
  return {
    type: "Metadata",
    transaction_key: "deprecated",
    request_id: requestId,
    sha256,
    created,
    duration,
    channels,
    models: [MODEL_UUID],
    model_info: { [MODEL_UUID]: modelInfo(model) },
  };
}

// The transcript is a marker of what was heard, never made-up words:
// "[fala detectada — 2,4 s]" for a final, with "…" while it is interim.
export function speechMarker(seconds, interim = false) {
  return `[fala detectada — ${seconds.toFixed(1).replace(".", ",")} s${interim ? "…" : ""}]`;
}
