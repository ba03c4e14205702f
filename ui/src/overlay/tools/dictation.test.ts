import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { NoCreditsError } from "../../gateway";
import { SttTokenError, type DictationListener } from "../../stt";
import {
  Dictation,
  DICTATION_NOTICE_MS,
  LISTENING_PLACEHOLDER,
  NO_CREDITS_PLACEHOLDER,
  OUTSIDE_APP_PLACEHOLDER,
  STREAM_TITLE,
  UNAVAILABLE_PLACEHOLDER,
  UNAVAILABLE_TITLE,
  type DictationHost,
  type DictationStreamLike,
} from "./dictation";

const PLACEHOLDER = "pergunte ao agente ou peça um ajuste…";

function setup(host: DictationHost | null, stream: DictationStreamLike | null = null) {
  document.body.innerHTML = `<input id="ask" placeholder="${PLACEHOLDER}" /><button id="dictate" title="falar em vez de digitar">🎙</button><button id="other"></button>`;
  const askInput = document.getElementById("ask") as HTMLInputElement;
  const button = document.getElementById("dictate") as HTMLButtonElement;
  document.getElementById("other")!.focus();
  const dictation = new Dictation({ askInput, button, host, stream });
  dictation.install();
  return { askInput, button, dictation };
}

function host(available: boolean | Error, start: unknown = null) {
  return {
    available: vi.fn(async () => {
      if (available instanceof Error) throw available;
      return available;
    }),
    start: vi.fn(async () => {
      if (start !== null) throw start;
    }),
  };
}

describe("dictation into the ask field", () => {
  let warn: ReturnType<typeof vi.spyOn>;

  beforeEach(() => {
    vi.useFakeTimers();
    warn = vi.spyOn(console, "warn").mockImplementation(() => {});
  });

  afterEach(() => {
    vi.useRealTimers();
    warn.mockRestore();
  });

  it.each([
    // what, host, keys sent, placeholder right after, warning
    ["a system with voice typing: the keys go, the field waits for the voice", host(true), true, PLACEHOLDER, null],
    ["no voice typing: no keys, the field says to type", host(false), false, UNAVAILABLE_PLACEHOLDER, null],
    ["the keys refused: the field says to type", host(true, "SendInput não enviou a sequência Win+H completa"), true, UNAVAILABLE_PLACEHOLDER, "[veloro] ditado do Windows indisponível:"],
    ["a host that cannot say: the command decides", host(new Error("comando desconhecido")), true, PLACEHOLDER, "[veloro] falha ao consultar o ditado do sistema:"],
  ])("%s", async (_, fake, sent, placeholder, warning) => {
    const { askInput, dictation } = setup(fake);
    await dictation.dictate();
    expect(document.activeElement).toBe(askInput);
    expect(fake.start).toHaveBeenCalledTimes(sent ? 1 : 0);
    expect(askInput.placeholder).toBe(placeholder);
    if (warning) expect(warn).toHaveBeenCalledWith(warning, expect.anything());
    else expect(warn).not.toHaveBeenCalled();
    vi.advanceTimersByTime(DICTATION_NOTICE_MS);
    expect(askInput.placeholder).toBe(PLACEHOLDER);
  });

  it("explains itself on the button as soon as the host says there is no voice typing, asking only once", async () => {
    const fake = host(false);
    const { button, dictation } = setup(fake);
    await vi.waitFor(() => expect(button.title).toBe(UNAVAILABLE_TITLE));
    expect(button.classList.contains("ask-dictation--off")).toBe(true);
    await dictation.dictate();
    await dictation.dictate();
    expect(fake.available).toHaveBeenCalledOnce();
  });

  it("keeps the notice 4 s from the last press and then restores the field's own placeholder", async () => {
    const { askInput, dictation } = setup(host(false));
    await dictation.dictate();
    vi.advanceTimersByTime(DICTATION_NOTICE_MS - 1000);
    await dictation.dictate();
    vi.advanceTimersByTime(DICTATION_NOTICE_MS - 1);
    expect(askInput.placeholder).toBe(UNAVAILABLE_PLACEHOLDER);
    vi.advanceTimersByTime(1);
    expect(askInput.placeholder).toBe(PLACEHOLDER);
  });

  it("outside the app only says where dictation exists", async () => {
    const { askInput, button } = setup(null);
    button.click();
    await vi.waitFor(() => expect(askInput.placeholder).toBe(OUTSIDE_APP_PLACEHOLDER));
    expect(document.activeElement).toBe(askInput);
    vi.advanceTimersByTime(DICTATION_NOTICE_MS);
    expect(askInput.placeholder).toBe(OUTSIDE_APP_PLACEHOLDER);
  });
});

// The speech service's stream as the page sees it: started and stopped by
// the button, its listener driven by the test.
function fakeStream(failure?: unknown) {
  const stream = {
    running: false,
    listener: null as DictationListener | null,
    start: vi.fn(async (listener: DictationListener) => {
      if (failure) throw failure;
      stream.running = true;
      stream.listener = listener;
    }),
    stop: vi.fn(async () => {
      stream.running = false;
      stream.listener?.ended("stopped");
    }),
  };
  return stream;
}

describe("dictation where the system has no voice typing", () => {
  it("streams into the field after what was typed, the partial words replaced, until pressed again", async () => {
    const stream = fakeStream();
    const { askInput, button, dictation } = setup(host(false), stream);
    await vi.waitFor(() => expect(button.title).toBe(STREAM_TITLE));
    expect(button.classList.contains("ask-dictation--off")).toBe(false);
    askInput.value = "resuma: ";
    await dictation.dictate();
    expect(askInput.placeholder).toBe(LISTENING_PLACEHOLDER);
    expect(button.classList.contains("ask-dictation--on")).toBe(true);
    stream.listener!.text("", "qual é");
    expect(askInput.value).toBe("resuma: qual é");
    stream.listener!.text("qual é o prazo", "da");
    expect(askInput.value).toBe("resuma: qual é o prazo da");
    stream.listener!.text("qual é o prazo da entrega?", "");
    expect(askInput.value).toBe("resuma: qual é o prazo da entrega?");
    await dictation.dictate();
    expect(stream.stop).toHaveBeenCalledOnce();
    expect(button.classList.contains("ask-dictation--on")).toBe(false);
    expect(askInput.placeholder).toBe(PLACEHOLDER);
    expect(askInput.value).toBe("resuma: qual é o prazo da entrega?");
  });

  it("says so in the field when the account cannot pay for the stream", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const { askInput, button, dictation } = setup(host(false), fakeStream(new SttTokenError(new NoCreditsError("sem créditos"))));
    await dictation.dictate();
    expect(askInput.placeholder).toBe(NO_CREDITS_PLACEHOLDER);
    expect(button.classList.contains("ask-dictation--on")).toBe(false);
    warn.mockRestore();
  });
});
