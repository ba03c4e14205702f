export type TranscriptSource = "mic" | "system";
export type TranscriptLang = "pt" | "en";

export interface TranscriptEventData {
  readonly text: string;
  readonly isFinal: boolean;
  readonly source: TranscriptSource;
  readonly confidence: number;
  readonly startMs: number;
  readonly endMs: number;
  readonly lang?: TranscriptLang;
}

// One block of 16 kHz mono audio. The samples own their buffer exactly, so
// the cloud engine can send it as it is.
export interface AudioChunk {
  readonly samples: Int16Array;
  readonly sampleRateHz: number;
}

// Events travel from the engines through the managers to the view and the
// rolling transcript; freezing them keeps one listener from changing what
// the next one sees.
export class TranscriptEvent {
  private readonly data: TranscriptEventData;

  private constructor(data: TranscriptEventData) {
    const copy: TranscriptEventData = {
      text: data.text,
      isFinal: data.isFinal,
      source: data.source,
      confidence: data.confidence,
      startMs: data.startMs,
      endMs: data.endMs,
      ...(data.lang === undefined ? {} : { lang: data.lang }),
    };
    this.data = Object.freeze(copy);
    Object.freeze(this);
  }

  static partial(text: string, source: TranscriptSource, confidence: number, startMs: number, endMs: number, lang?: TranscriptLang): TranscriptEvent {
    return new TranscriptEvent({ text, isFinal: false, source, confidence, startMs, endMs, lang });
  }

  static final(text: string, source: TranscriptSource, confidence: number, startMs: number, endMs: number, lang?: TranscriptLang): TranscriptEvent {
    return new TranscriptEvent({ text, isFinal: true, source, confidence, startMs, endMs, lang });
  }

  static fromData(data: TranscriptEventData): TranscriptEvent {
    return new TranscriptEvent(data);
  }

  get text(): string {
    return this.data.text;
  }
  get isFinal(): boolean {
    return this.data.isFinal;
  }
  get source(): TranscriptSource {
    return this.data.source;
  }
  get confidence(): number {
    return this.data.confidence;
  }
  get startMs(): number {
    return this.data.startMs;
  }
  get endMs(): number {
    return this.data.endMs;
  }
  get lang(): TranscriptLang | undefined {
    return this.data.lang;
  }

  asFinal(text: string, confidence: number, endMs: number): TranscriptEvent {
    return TranscriptEvent.final(text, this.source, confidence, this.startMs, endMs, this.lang);
  }

  isPartial(): boolean {
    return !this.isFinal;
  }

  isFinalized(): boolean {
    return this.isFinal;
  }

  isFrom(source: TranscriptSource): boolean {
    return this.source === source;
  }

  isInLanguage(lang: TranscriptLang): boolean {
    return this.lang === lang;
  }

  hasLowConfidence(threshold: number): boolean {
    return this.confidence < threshold;
  }

  isEmpty(): boolean {
    return this.text.trim() === "";
  }

  durationMs(): number {
    return Math.max(0, this.endMs - this.startMs);
  }

  toData(): TranscriptEventData {
    return this.data;
  }
}
