import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { describe, expect, it, vi } from "vitest";
import { desktopPlatform } from "../shell";
import { pageElements } from "./elements";
import { OverlayGate } from "./overlayGate";
import { shareStatus } from "./shareStatus";
import { stealthMessage, UNCONFIRMED, UNSUPPORTED_LINUX } from "./stealthBanner";
import { createOverlayStore, stealthStateOf } from "./store";

const markup = readFileSync(resolve(import.meta.dirname, "../../index.html"), "utf8");

describe("the capture-exclusion warning", () => {
  it.each([
    ["WebKitGTK on Linux", "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15", "linux"],
    ["WebView2 on Windows", "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36 Edg/120.0", "windows"],
    ["WKWebView on macOS", "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko)", "macos"],
  ])("reads the platform of %s", (_, agent, platform) => expect(desktopPlatform(agent)).toBe(platform));

  it.each([
    ["excluded", "windows", null],
    ["degraded", "windows", { severity: "warning", text: /^Proteção de captura em modo degradado/ }],
    ["unsupported", "linux", { severity: "error", text: UNSUPPORTED_LINUX }],
    ["unsupported", "windows", { severity: "error", text: /^Este sistema operacional não garante.*macOS 15/ }],
    ["unsupported", "macos", { severity: "error", text: /macOS 15 \(Sequoia\)/ }],
    ["um-estado-novo", "windows", { severity: "error", text: UNCONFIRMED }],
  ] as const)("%s on %s", (state, platform, want) => {
    const message = stealthMessage(stealthStateOf(state), platform);
    if (want === null) expect(message).toBeNull();
    else {
      expect(message?.severity).toBe(want.severity);
      if (typeof want.text === "string") expect(message?.text).toBe(want.text);
      else expect(message?.text).toMatch(want.text);
    }
    if (platform === "linux") expect(message?.text).not.toMatch(/macOS/);
  });

  it("an unknown state is not taken for excluded: the footer does not say invisible", () => {
    expect(shareStatus(stealthStateOf("um-estado-novo")).text).toBe("share: proteção não confirmada");
    expect(shareStatus(null).text).toBe("verificando share…");
  });

  it.each(["um-estado-novo", "unsupported"])("the gate holds the panel behind the banner for %s until “Entendi”", async (state) => {
    document.documentElement.innerHTML = markup;
    const page = pageElements();
    const show = vi.fn(async () => {});
    const gate = new OverlayGate({ store: createOverlayStore({ viewportW: 1920, viewportH: 1080, storage: localStorage }), page, showOverlay: show });
    gate.setSignedIn();
    gate.applyStealthState(state);
    expect(page.stealthBanner.hidden).toBe(false);
    expect(page.overlayStack.hidden).toBe(true);
    expect(gate.stackHeld).toBe(true);
    page.stealthBannerAck.click();
    expect(page.overlayStack.hidden).toBe(false);
  });
});
