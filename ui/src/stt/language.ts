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
