import { describe, expect, it, vi } from "vitest";
import { consentToastText, installConsentNotice, MEETING_NOTICE, NOTICE_COPIED, NOTICE_NOT_COPIED } from "./consent";
import { ECHO_MIC_OFF, Notices } from "./notices";

function consentSwitch(copied: boolean) {
  document.body.innerHTML = `<input id="c" type="checkbox" /><span id="s"></span>`;
  const toggle = document.getElementById("c") as HTMLInputElement;
  const status = document.getElementById("s")!;
  const copy = vi.fn(async () => copied);
  installConsentNotice({ toggle, status }, copy);
  const flip = () => toggle.click();
  return { toggle, status, copy, flip };
}

describe("consent mode", () => {
  it("never claims the participants were told: the toast is the user's own", () => {
    expect(consentToastText(null)).not.toMatch(/avisados/i);
  });

  it.each([
    ["copied", true, NOTICE_COPIED],
    ["refused by the clipboard", false, NOTICE_NOT_COPIED],
  ])("switching it on copies the notice for the meeting's chat (%s)", async (_, copied, shown) => {
    const { status, copy, flip } = consentSwitch(copied);
    flip();
    expect(copy).toHaveBeenCalledWith(MEETING_NOTICE);
    await vi.waitFor(() => expect(status.textContent).toBe(shown));
    flip();
    expect(status.textContent).toBe("");
    expect(copy).toHaveBeenCalledTimes(1);
  });
});

describe("the echo notice", () => {
  it("carries the microphone's switch, which the compact header hides", () => {
    document.body.innerHTML = `<div id="t"></div><div id="n" hidden></div><button id="a"></button><button id="b"></button>`;
    const byId = (id: string) => document.getElementById(id)!;
    const notices = new Notices(
      { transcriptBody: byId("t"), panelNotices: byId("n"), sessionToggle: byId("a"), settingsToggle: byId("b"), reportInteractiveRects: () => {} },
      null,
    );
    const micOff = vi.fn();
    notices.showEchoNotice(micOff);
    expect(byId("n").textContent).not.toMatch(/card ao lado/);
    const button = byId("n").querySelector<HTMLButtonElement>('[data-action="desligar-mic"]')!;
    expect(button.textContent).toBe(ECHO_MIC_OFF);
    button.click();
    expect(micOff).toHaveBeenCalledOnce();
    expect(byId("n").hidden).toBe(true);
  });
});
