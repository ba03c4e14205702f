import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { startTestGateway, type Testbed } from "../gateway/testGateway";
import { createSourceManager, languageFromUi, MIC_LANGUAGE_KEY, micLanguageOf } from "../stt";
import { signedInClient } from "../stt/testSpeech";
import { PanelList } from "./panels";
import { installLanguageKnob } from "./languageKnob";

// Before any choice, the page's own language (jsdom reports en-US).
const pageLanguage = languageFromUi();
const pageLabel = `${micLanguageOf(pageLanguage)!.label} ▾`;
const markup = readFileSync(resolve(import.meta.dirname, "../../index.html"), "utf8");
let gateway: Testbed;

beforeAll(async () => {
  gateway = await startTestGateway();
});
afterAll(() => gateway.close());
beforeEach(() => localStorage.clear());

function knob() {
  document.documentElement.innerHTML = markup;
  const { el } = new PanelList(document.getElementById("main-panel")!, localStorage).main;
  installLanguageKnob({ knob: el.langKnob, menu: el.langMenu, storage: localStorage, reportInteractiveRects: () => {} });
  return el;
}

async function streamLanguage(source: "mic" | "system"): Promise<string> {
  const client = await signedInClient(gateway);
  const manager = createSourceManager(client, source, () => {}, { deepgramUrl: gateway.sttUrl });
  const opened = gateway.speech.nextConnection();
  await manager.start();
  const connection = await opened;
  await manager.stop();
  return connection.query.language;
}

describe("the transcript's language knob", () => {
  it("picks the microphone's recognition language, keeps it, and the next stream uses it; the computer's audio stays multi", async () => {
    const el = knob();
    expect(el.langKnob.title).not.toMatch(/em breve/);
    expect(el.langKnob.textContent).toBe(pageLabel);
    el.langKnob.click();
    expect(el.langMenu.hidden).toBe(false);
    const items = [...el.langMenu.querySelectorAll<HTMLButtonElement>("[data-idioma]")];
    expect(items.map((i) => i.dataset.idioma)).toEqual(["pt-BR", "en-US", "es", "fr", "de", "it", "nl", "ja", "ko", "ru", "hi", "multi"]);
    items.find((i) => i.dataset.idioma === "es")!.click();
    expect([el.langMenu.hidden, el.langKnob.textContent, localStorage.getItem(MIC_LANGUAGE_KEY)]).toEqual([true, "ES ▾", "es"]);
    expect(await streamLanguage("mic")).toBe("es");
    expect(await streamLanguage("system")).toBe("multi");
    // After a reload the knob shows the kept choice.
    expect(knob().langKnob.textContent).toBe("ES ▾");
  });

  it("an unknown stored value falls back to the page's language", async () => {
    localStorage.setItem(MIC_LANGUAGE_KEY, "klingon");
    expect(knob().langKnob.textContent).toBe(pageLabel);
    expect(await streamLanguage("mic")).toBe(pageLanguage);
  });
});
