import { afterAll, bench, describe } from "vitest";
import { PanelDuplicates } from "./duplicates";
import { loadOverlayPage } from "./testPage";

// An hour of conversation on the main transcript (the view keeps every
// line), whose open line a partial rewrites, as the transcript view does
// several times a second. With a duplicate open, each rewrite is mirrored;
// against the same rewrite with no duplicate on the page. Each case loads
// the page markup afresh, which leaves the earlier one detached: jsdom lays
// nothing out, so that costs neither side anything.
const LINES = 1500;

function transcriptPage(withDuplicate: boolean) {
  const { page, panels } = loadOverlayPage();
  const body = panels.main.el.transcriptBody;
  body.replaceChildren();
  for (let i = 0; i < LINES; i++) {
    const p = document.createElement("p");
    p.className = "transcript-line transcript-line--final";
    const speaker = Object.assign(document.createElement("span"), { className: "t-speaker", textContent: i % 2 ? "você" : "eles" });
    p.append(speaker, ` linha ${i} da conversa sobre o prazo da proposta e o suporte no plano básico`);
    body.append(p);
  }
  const open = body.lastElementChild as HTMLElement;
  const duplicates = new PanelDuplicates({
    panels,
    app: page.app,
    stack: page.overlayStack,
    rollingTranscript: null,
    setPointerLock: () => {},
    reportInteractiveRects: () => {},
  });
  if (withDuplicate) duplicates.duplicatePanel();
  let n = 0;
  // One partial, and the observer's turn that follows it.
  return async () => {
    const speaker = open.firstChild!.cloneNode(true);
    open.replaceChildren(speaker, ` parcial ${n++} da linha aberta`);
    await Promise.resolve();
  };
}

const alone = transcriptPage(false);
const mirrored = transcriptPage(true);

afterAll(() => console.log(`${LINES} linhas na transcrição`));

const options = { time: 2000, warmupTime: 300 };

describe("a partial rewritten on a long transcript", () => {
  bench("with a duplicate mirroring it", mirrored, options);
  bench("with no duplicate (baseline)", alone, options);
});
