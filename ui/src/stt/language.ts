const STT_LANGUAGE_BY_SUBTAG: Readonly<Record<string, string>> = {
  pt: "pt-BR",
  en: "en-US",
  es: "es",
  fr: "fr",
  de: "de",
  it: "it",
  nl: "nl",
  ja: "ja",
  ko: "ko",
  ru: "ru",
  hi: "hi",
};

// The microphone speaks the user's language; anything the provider does not
// take by name is left to its multilingual recognition.
export function languageFromUi(uiLanguage: string | null | undefined = navigatorLanguage()): string {
  const primary = (uiLanguage || "pt-BR").toLowerCase().split("-")[0];
  return Object.hasOwn(STT_LANGUAGE_BY_SUBTAG, primary) ? STT_LANGUAGE_BY_SUBTAG[primary] : "multi";
}

function navigatorLanguage(): string | undefined {
  return typeof navigator === "undefined" ? undefined : navigator.language;
}

// The microphone's language as the user picked it on the transcript's knob,
// kept in storage; the computer's audio stays on automatic recognition.
export const MIC_LANGUAGE_KEY = "veloro.sttIdiomaMic";

export interface MicLanguage {
  code: string;
  label: string;
  name: string;
}

export const MIC_LANGUAGES: readonly MicLanguage[] = [
  { code: "pt-BR", label: "PT-BR", name: "Português (Brasil)" },
  { code: "en-US", label: "EN-US", name: "Inglês (EUA)" },
  { code: "es", label: "ES", name: "Espanhol" },
  { code: "fr", label: "FR", name: "Francês" },
  { code: "de", label: "DE", name: "Alemão" },
  { code: "it", label: "IT", name: "Italiano" },
  { code: "nl", label: "NL", name: "Holandês" },
  { code: "ja", label: "JA", name: "Japonês" },
  { code: "ko", label: "KO", name: "Coreano" },
  { code: "ru", label: "RU", name: "Russo" },
  { code: "hi", label: "HI", name: "Hindi" },
  { code: "multi", label: "AUTO", name: "detectar a língua" },
];

function pageStorage(): Storage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}

export function micLanguageOf(code: string): MicLanguage | undefined {
  return MIC_LANGUAGES.find((language) => language.code === code);
}

// Read each time a microphone stream opens, so a choice applies from the
// next stream on.
export function micLanguage(storage: Storage | null = pageStorage()): string {
  let stored: string | null = null;
  try {
    stored = storage?.getItem(MIC_LANGUAGE_KEY) ?? null;
  } catch {
    stored = null;
  }
  return stored !== null && micLanguageOf(stored) ? stored : languageFromUi();
}

export function setMicLanguage(code: string, storage: Storage | null = pageStorage()): void {
  if (!micLanguageOf(code)) return;
  try {
    storage?.setItem(MIC_LANGUAGE_KEY, code);
  } catch {
    // A full storage keeps the earlier choice; the knob shows that one.
  }
}
