// Shared by the sign-in page's tests: the page's real markup and design
// tokens loaded into jsdom, a host bridge standing in for the app, a fetch
// that can hold each request until the test lets it through, and a wait on
// the page's own DOM changes.
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { vi } from "vitest";
import type { FetchImpl } from "../gateway";
import type { VeloroShell } from "../shell";

const uiDir = resolve(import.meta.dirname, "../..");

export function loadLoginMarkup(): void {
  const page = new DOMParser().parseFromString(readFileSync(resolve(uiDir, "login.html"), "utf8"), "text/html");
  page.querySelectorAll("script").forEach((script) => script.remove());
  document.body.innerHTML = page.body.innerHTML;
}

// The shared tokens as the page gets them, minus the font imports jsdom
// would try to fetch.
export function loadDesignTokens(): HTMLStyleElement {
  const style = document.createElement("style");
  style.textContent = readFileSync(resolve(uiDir, "styles/tokens.css"), "utf8").replace(/^@import .*$/gm, "");
  document.head.append(style);
  return style;
}

export function installFakeShell(failLoginComplete = false) {
  const commands: string[] = [];
  let announce: () => void = () => {};
  const completed = new Promise<void>((resolveCompleted) => {
    announce = resolveCompleted;
  });
  const shell = {
    invoke: vi.fn(async (command: string) => {
      commands.push(command);
      if (command !== "login_complete") throw `comando desconhecido: ${command}`;
      if (failLoginComplete) throw "janela de entrada indisponível";
      announce();
      return null;
    }),
    listen: vi.fn(async () => () => {}),
    window: {
      label: "login",
      show: vi.fn(async () => {}),
      hide: vi.fn(async () => {}),
      minimize: vi.fn(async () => {}),
      close: vi.fn(async () => {}),
    },
    registerShortcut: vi.fn(async () => {}),
  } satisfies VeloroShell;
  window.__veloroShell = shell;
  return { shell, commands, completed };
}

// Resolves once `condition` holds, checked now and after every change of
// the page: no polling, no timers (the tests fake them).
export function until(condition: () => boolean): Promise<void> {
  return new Promise((resolveWait) => {
    if (condition()) return resolveWait();
    const observer = new MutationObserver(() => {
      if (!condition()) return;
      observer.disconnect();
      resolveWait();
    });
    observer.observe(document.body, { subtree: true, attributes: true, childList: true, characterData: true });
  });
}

export interface SeenRequest {
  path: string;
  authorization: string | undefined;
  status?: number;
}

export interface GatewayFetch {
  fetch: FetchImpl;
  seen: SeenRequest[];
  // While set, every request waits here until released.
  hold: boolean;
  nextHeld(): Promise<{ path: string; release(): void }>;
  // While set, /credits goes out with a token the gateway never issued.
  refuseCredits: boolean;
}

export function gatewayFetch(): GatewayFetch {
  const held: { path: string; release(): void }[] = [];
  const waiting: ((request: { path: string; release(): void }) => void)[] = [];
  const recorder: GatewayFetch = {
    seen: [],
    hold: false,
    refuseCredits: false,
    nextHeld: () => new Promise((take) => {
      const ready = held.shift();
      if (ready) take(ready);
      else waiting.push(take);
    }),
    fetch: async (url, init) => {
      const path = new URL(url).pathname.replace(/^\/v1/, "");
      const headers = { ...(init.headers as Record<string, string>) };
      if (recorder.refuseCredits && path === "/credits") headers.Authorization = "Bearer lgw_desconhecido";
      const request: SeenRequest = { path, authorization: headers.Authorization };
      recorder.seen.push(request);
      if (recorder.hold) {
        await new Promise<void>((release) => {
          const entry = { path, release };
          const taker = waiting.shift();
          if (taker) taker(entry);
          else held.push(entry);
        });
      }
      const response = await fetch(url, { ...init, headers });
      request.status = response.status;
      return response;
    },
  };
  return recorder;
}
