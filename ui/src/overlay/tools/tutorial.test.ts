import { beforeEach, describe, expect, it, vi } from "vitest";
import { place } from "./testPage";
import { FirstRunTutorial, TUTORIAL_DONE_KEY, tutorialElement } from "./tutorial";

function setup({ mode = "idle", toggleAt = [1537.3, 28.6] as [number, number], openVideo = vi.fn(async () => {}) as (() => Promise<unknown>) | null } = {}) {
  // The sheet moved as the view shows a part of it: the card goes on the
  // sheet, where the toggle is.
  document.body.innerHTML = `<div id="app"><button id="toggle"></button></div>`;
  const sheet = document.getElementById("app")!;
  place(sheet, -200, -10, 1920, 1080);
  const sessionToggle = document.getElementById("toggle")!;
  place(sessionToggle, toggleAt[0] - 200, toggleAt[1] - 10, 90, 24.2);
  const toggled = vi.fn();
  sessionToggle.addEventListener("click", toggled);
  const reportInteractiveRects = vi.fn();
  const tutorial = new FirstRunTutorial({
    sheet,
    storage: localStorage,
    sessionToggle,
    recording: () => mode === "record",
    openVideo,
    reportInteractiveRects,
  });
  return { tutorial, toggled, reportInteractiveRects, openVideo };
}

const buttonText = (selector: string) => tutorialElement()!.querySelector(selector)!.textContent;

describe("the first-run tutorial", () => {
  beforeEach(() => localStorage.clear());

  it("offers the card once, under the session toggle, with its steps and actions", () => {
    const { tutorial, reportInteractiveRects } = setup();
    tutorial.showFirstRunTutorial();
    tutorial.showFirstRunTutorial();
    expect(document.querySelectorAll("#first-run-tutorial")).toHaveLength(1);
    const card = tutorialElement()!;
    expect(card.parentElement).toBe(document.getElementById("app"));
    expect(card.hasAttribute("data-interactive")).toBe(true);
    expect([card.style.top, card.style.left]).toEqual(["65px", "1537px"]);
    expect(card.querySelector(".tutorial-title")!.textContent).toBe("Teste a transcrição agora mesmo");
    expect([...card.querySelectorAll(".tutorial-steps > li")].map((li) => li.textContent)).toEqual([
      "Deixe um áudio tocando — um áudio de WhatsApp (clique em “agente WhatsApp” ali embaixo), uma reunião, um vídeo, qualquer som do computador (ou fale no microfone).",
      "Sem nenhum áudio agora? Sem problema:▶ Abrir um vídeo de teste no YouTube",
      "Clique no botão da sessão aí em cima e veja o texto aparecer ao vivo.",
    ]);
    expect(card.querySelector(".tutorial-video")!.previousElementSibling!.tagName).toBe("BR");
    expect([buttonText(".tutorial-actions .tutorial-cta"), buttonText(".tutorial-actions .link")]).toEqual(["▶ Começar agora", "Dispensar"]);
    expect(reportInteractiveRects).toHaveBeenCalledOnce();
  });

  it("keeps at least 8 px from the left edge", () => {
    const { tutorial } = setup({ toggleAt: [3.4, 10] });
    tutorial.showFirstRunTutorial();
    expect(tutorialElement()!.style.left).toBe("8px");
  });

  it("is not offered again once done", () => {
    localStorage.setItem(TUTORIAL_DONE_KEY, "true");
    const { tutorial } = setup();
    tutorial.showFirstRunTutorial();
    expect(tutorialElement()).toBeNull();
  });

  it.each([
    // button, round, toggle pressed
    [".tutorial-cta", "idle", true],
    [".link", "idle", true],
    [".link", "paused", true],
    [".tutorial-video", "idle", true],
    [".tutorial-cta", "record", false],
  ])("%s while %s: closes for good, pressing the session toggle: %s", (selector, mode, pressed) => {
    const { tutorial, toggled, openVideo } = setup({ mode });
    tutorial.showFirstRunTutorial();
    tutorialElement()!.querySelector<HTMLButtonElement>(selector)!.click();
    expect(tutorialElement()).toBeNull();
    expect(localStorage.getItem(TUTORIAL_DONE_KEY)).toBe("true");
    expect(toggled).toHaveBeenCalledTimes(pressed ? 1 : 0);
    expect(openVideo).toHaveBeenCalledTimes(selector === ".tutorial-video" ? 1 : 0);
    tutorial.showFirstRunTutorial();
    expect(tutorialElement()).toBeNull();
  });

  it("closes and starts the round even when the video cannot be opened, and says why in the log", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const { tutorial, toggled } = setup({ openVideo: async () => Promise.reject("URL inválida para abertura externa") });
    tutorial.showFirstRunTutorial();
    tutorialElement()!.querySelector<HTMLButtonElement>(".tutorial-video")!.click();
    expect(tutorialElement()).toBeNull();
    expect(toggled).toHaveBeenCalledOnce();
    await vi.waitFor(() => expect(error).toHaveBeenCalledWith("[veloro] falha ao abrir vídeo de teste:", "URL inválida para abertura externa"));
    error.mockRestore();
  });
});
