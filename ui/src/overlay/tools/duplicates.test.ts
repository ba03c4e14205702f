import { describe, expect, it, vi } from "vitest";
import { DUPLICATE_ENTREGA_EMPTY, DUPLICATE_RESPONSE_EMPTY, PanelDuplicates } from "./duplicates";
import { loadOverlayPage, place } from "./testPage";

// A 372.4 x 560 panel with the stack at `at`, on a 1920 x 1080 #app at the origin.
function setup(at: [number, number] = [1000.4, 20.6]) {
  const { page, panels } = loadOverlayPage();
  place(page.app, 0, 0, 1920, 1080);
  place(page.overlayStack, at[0], at[1], 372.4, 560);
  place(page.mainPanel, at[0], at[1], 372.4, 560);
  const reportInteractiveRects = vi.fn();
  const setPointerLock = vi.fn();
  const duplicates = new PanelDuplicates({
    panels,
    app: page.app,
    stack: page.overlayStack,
    rollingTranscript: null,
    setPointerLock,
    reportInteractiveRects,
  });
  return { page, panels, duplicates, reportInteractiveRects, setPointerLock };
}

const pointer = (type: string, target: Element, x: number, y: number) =>
  target.dispatchEvent(new MouseEvent(type, { screenX: x, screenY: y, bubbles: true, cancelable: true }));
const line = (text: string) => Object.assign(document.createElement("p"), { className: "transcript-line transcript-line--final", textContent: text });

describe("duplicating the panel", () => {
  it("offsets each duplicate 28 px per panel on the page and names it by the count", () => {
    const { panels, duplicates } = setup();
    const placed = [duplicates.duplicatePanel(), duplicates.duplicatePanel()].map((p) => [p.id, p.root.style.left, p.root.style.top]);
    expect(placed).toEqual([
      ["g2", "1028px", "49px"],
      ["g3", "1056px", "77px"],
    ]);
    expect(panels.records.map((p) => p.id)).toEqual(["g1", "g2", "g3"]);
  });

  it.each([
    // stack corner, where the first copy goes
    ["the default place, 24 px from the right edge: to the left", [1524, 20], ["1496px", "48px"]],
    ["a stack low on the screen: up", [600, 500], ["628px", "472px"]],
    ["a stack flush with the bottom right corner: left and up", [1547.6, 520], ["1520px", "492px"]],
  ] as [string, [number, number], string[]][])("a copy that would cross the edge cascades the other way: %s", (_, at, where) => {
    const { root } = setup(at).duplicates.duplicatePanel();
    expect([root.style.left, root.style.top]).toEqual(where);
  });

  it("copies the panel as it is, with empty answers, no chips, and only its close and transcript view working", () => {
    const { page, panels, duplicates, reportInteractiveRects } = setup();
    panels.main.el.askInput.value = "rascunho";
    const { root, el, selectedIntent, autoCommentEnabled, autoNivel } = duplicates.duplicatePanel();
    expect(root.parentElement).toBe(page.app);
    expect([root.style.position, root.style.width, root.style.zIndex]).toEqual(["absolute", "372px", "6"]);
    expect([selectedIntent, autoCommentEnabled, autoNivel]).toEqual(["reuniao", false, "economico"]);
    expect(el.responseBody.textContent).toBe(DUPLICATE_RESPONSE_EMPTY);
    expect(el.entregaBody.textContent).toBe(DUPLICATE_ENTREGA_EMPTY);
    expect(el.chipsRow.hidden).toBe(true);
    expect(el.askInput.value).toBe("rascunho");
    const enabled = [...root.querySelectorAll<HTMLButtonElement>("button, input")].filter((c) => !c.disabled).map((c) => c.id);
    expect(enabled).toEqual(["panel-hide", "transcript-autoscroll", "transcript-copy"]);
    // Its elements are its own, though the ids are the same.
    expect(el.transcriptBody).not.toBe(panels.main.el.transcriptBody);
    expect(reportInteractiveRects).toHaveBeenCalled();
  });

  it("closes a duplicate by its own ✕ and leaves the others; the main panel is never removed", () => {
    const { page, panels, duplicates } = setup();
    const [g2, g3] = [duplicates.duplicatePanel(), duplicates.duplicatePanel()];
    g2.root.querySelector<HTMLButtonElement>("#panel-hide")!.click();
    expect(panels.records.map((p) => p.id)).toEqual(["g1", "g3"]);
    expect(g2.root.isConnected).toBe(false);
    expect(g3.root.isConnected).toBe(true);
    duplicates.removePanel(panels.main);
    expect(page.mainPanel.isConnected).toBe(true);
    expect(panels.records).toHaveLength(2);
  });

  it("mirrors every change of the main transcript, however deep, and follows the end unless frozen", async () => {
    const { panels, duplicates } = setup();
    const main = panels.main.el.transcriptBody;
    main.replaceChildren(line("eles: bom dia"));
    const following = duplicates.duplicatePanel().el.transcriptBody;
    const frozen = duplicates.duplicatePanel().el.transcriptBody;
    frozen.dataset.autoscroll = "off";
    const scrolls = new Map<HTMLElement, number[]>();
    for (const body of [following, frozen]) {
      scrolls.set(body, []);
      Object.defineProperty(body, "scrollHeight", { get: () => 900 });
      Object.defineProperty(body, "scrollTop", { get: () => 0, set: (v: number) => scrolls.get(body)!.push(v) });
    }
    const texts = () => [following, frozen].map((b) => b.textContent);

    main.append(line("você: tudo bem?"));
    await vi.waitFor(() => expect(texts()).toEqual(["eles: bom diavocê: tudo bem?", "eles: bom diavocê: tudo bem?"]));
    (main.lastChild!.firstChild as Text).data = "você: tudo bem, e aí?";
    await vi.waitFor(() => expect(following.textContent).toBe("eles: bom diavocê: tudo bem, e aí?"));
    main.replaceChildren();
    await vi.waitFor(() => expect(texts()).toEqual(["", ""]));
    expect(scrolls.get(following)).toEqual([900, 900, 900]);
    expect(scrolls.get(frozen)).toEqual([]);
    // Copies, not the main panel's own nodes.
    main.append(line("eles: de novo"));
    await vi.waitFor(() => expect(following.firstChild).not.toBeNull());
    expect(following.firstChild).not.toBe(main.firstChild);
  });

  it("keeps the copies of unchanged lines through every kind of change, and ends equal to the main transcript", async () => {
    const { panels, duplicates } = setup();
    const main = panels.main.el.transcriptBody;
    main.replaceChildren(line("eles: um"), line("você: dois"), line("eles: três"));
    const copy = duplicates.duplicatePanel().el.transcriptBody;
    const copyOf = (text: string) => [...copy.children].find((c) => c.textContent === text);
    const [um, dois, tres] = ["eles: um", "você: dois", "eles: três"].map(copyOf);
    const steps: [string, () => void][] = [
      ["a line before the first", () => main.prepend(line("eles: zero"))],
      ["a line in the middle removed", () => main.children[2].remove()],
      ["a line moved to the end", () => main.append(main.children[1])],
      ["text changed deep in the last line", () => ((main.lastElementChild!.firstChild as Text).data = "eles: um, ou quase")],
      ["a line turning final, its text untouched", () => (main.lastElementChild!.className = "transcript-line transcript-line--partial")],
      ["a new line and a change in one turn", () => {
        main.append(line("você: quatro"));
        (main.firstElementChild!.firstChild as Text).data = "eles: zero!";
      }],
    ];
    for (const [what, change] of steps) {
      change();
      await vi.waitFor(() => expect(copy.innerHTML, what).toBe(main.innerHTML));
    }
    // "três" never changed, whatever happened around it: the same copy all along.
    expect(copyOf("eles: três")).toBe(tres);
    // The main panel freezing its own scroll is not content.
    main.dataset.autoscroll = "off";
    main.append(line("eles: cinco"));
    await vi.waitFor(() => expect(copy.lastElementChild?.textContent).toBe("eles: cinco"));
    expect(copy.dataset.autoscroll).toBeUndefined();
    expect([um, dois].map((c) => c?.isConnected)).toEqual([false, false]);
    main.replaceChildren();
    await vi.waitFor(() => expect(copy.childNodes).toHaveLength(0));
  });

  it("drags a duplicate by its header under a pointer lock, but not from its buttons or status pill", () => {
    const { page, duplicates, setPointerLock, reportInteractiveRects } = setup([1524.4, 20.6]);
    const { root } = duplicates.duplicatePanel();
    // The view shows a part of the sheet: the duplicate at (1552, 49) on it.
    place(page.app, -1400, -10, 1920, 1080);
    place(root, 152, 39, 372, 560);
    const credits = root.querySelector("#pill-credits")!;

    pointer("pointerdown", credits, 1700, 60);
    expect(setPointerLock).toHaveBeenLastCalledWith(true);
    reportInteractiveRects.mockClear();
    pointer("pointermove", document.body, 1500.6, 300.2);
    expect([root.style.left, root.style.top]).toEqual(["1353px", "289px"]);
    expect(reportInteractiveRects).toHaveBeenCalled();
    pointer("pointerup", document.body, 1500, 300);
    expect(setPointerLock).toHaveBeenLastCalledWith(false);
    pointer("pointermove", document.body, 10, 10);
    expect(root.style.left).toBe("1353px");

    setPointerLock.mockClear();
    for (const part of ["#settings-toggle", "#session-toggle .pill-timer"]) pointer("pointerdown", root.querySelector(part)!, 1600, 60);
    expect(setPointerLock).not.toHaveBeenCalled();
    pointer("pointerdown", root.querySelector("#mic-card-voce .mic-sig__label")!, 1600, 60);
    expect(setPointerLock).toHaveBeenCalledWith(true);
  });

  it("hides and shows with the overlay, new duplicates included", () => {
    const { duplicates } = setup();
    const before = duplicates.duplicatePanel();
    duplicates.setHidden(true);
    const during = duplicates.duplicatePanel();
    expect([before.root.style.visibility, during.root.style.visibility]).toEqual(["hidden", "hidden"]);
    duplicates.setHidden(false);
    expect([before.root.style.visibility, during.root.style.visibility]).toEqual(["", ""]);
  });
});
