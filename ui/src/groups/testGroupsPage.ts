// Shared by the groups pages' tests: the page's real markup in jsdom, our
// gateway (tools/testbed) with an account of the test's own, a host bridge
// with a window label, the clipboard, and waits on the page's own DOM changes.
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { vi } from "vitest";
import { TabExtension } from "../../../tools/testbed/src/index.js";
import { settings } from "../config/settings";
import { ListenerSet } from "../events/listenerSet";
import type { VeloroShell } from "../shell";
import { groupsRequest, type FetchLike } from "./request";

export { TabExtension };

const uiDir = resolve(import.meta.dirname, "../..");

export function loadPageMarkup(file: "grupos.html" | "grupo.html"): void {
  const page = new DOMParser().parseFromString(readFileSync(resolve(uiDir, file), "utf8"), "text/html");
  page.querySelectorAll("script").forEach((script) => script.remove());
  document.body.className = page.body.className;
  document.body.innerHTML = page.body.innerHTML;
}

// Kept before any test fakes the timers: waits on the page keep real time.
const { setTimeout: realTimeout, clearTimeout: realClearTimeout } = globalThis;

// Resolves once `condition` holds, checked now and after every change of the
// page; fails with what the page shows if it never does within `ms`.
export function until(condition: () => boolean, what = "condição", ms = 10_000): Promise<void> {
  return new Promise((resolveWait, reject) => {
    if (condition()) return resolveWait();
    const observer = new MutationObserver(() => {
      if (!condition()) return;
      observer.disconnect();
      realClearTimeout(timer);
      resolveWait();
    });
    const timer = realTimeout(() => {
      observer.disconnect();
      reject(new Error(`tempo esgotado esperando: ${what}\n${document.body.textContent?.replace(/\s+/g, " ")}`));
    }, ms);
    observer.observe(document.body, { subtree: true, attributes: true, childList: true, characterData: true });
  });
}

// A host bridge for a window labelled `label`. `signedIn` is what the host
// answers to is_logged_in; `emit` plays a host event to the page.
export function installShell(label: string, { signedIn = true } = {}) {
  const commands: { command: string; args: unknown }[] = [];
  const listeners = new Map<string, ListenerSet<[unknown]>>();
  const shell = {
    invoke: vi.fn(async (command: string, args?: Record<string, unknown>) => {
      commands.push({ command, args });
      if (command === "open_group_window") return null;
      if (command === "is_logged_in") return signedIn;
      throw `comando desconhecido: ${command}`;
    }),
    listen: vi.fn(async (event: string, handler: (payload: unknown) => void) => {
      const handlers = listeners.get(event) ?? new ListenerSet<[unknown]>();
      listeners.set(event, handlers);
      const remove = handlers.add(handler);
      return () => void remove();
    }),
    window: {
      label,
      show: vi.fn(async () => {}),
      hide: vi.fn(async () => {}),
      minimize: vi.fn(async () => {}),
      close: vi.fn(async () => {}),
    },
    registerShortcut: vi.fn(async () => {}),
  } satisfies VeloroShell;
  window.__veloroShell = shell;
  const emit = (event: string, payload: unknown = null) => listeners.get(event)?.emit(payload);
  return { shell, commands, emit, listening: (event: string) => listeners.get(event)?.size ?? 0 };
}

// The page's alerts, in order; `next()` resolves with the next one, past or
// future, so a test can wait for one without watching the DOM.
export function catchAlerts() {
  const shown: string[] = [];
  const waiting: ((message: string) => void)[] = [];
  let taken = 0;
  vi.spyOn(window, "alert").mockImplementation((message?: unknown) => {
    shown.push(String(message));
    waiting.shift()?.(shown[taken++]);
  });
  return {
    shown,
    next: () => new Promise<string>((resolveNext) => {
      if (taken < shown.length) resolveNext(shown[taken++]);
      else waiting.push(resolveNext);
    }),
  };
}

export function installClipboard(): string[] {
  const written: string[] = [];
  Object.defineProperty(navigator, "clipboard", {
    configurable: true,
    value: { writeText: async (text: string) => void written.push(text) },
  });
  return written;
}

// What the page sent, method and path, as the gateway received it.
export function recordingFetch(): { fetch: FetchLike; sent: string[] } {
  const sent: string[] = [];
  return {
    sent,
    fetch: (url, init) => {
      const { pathname, search } = new URL(url);
      sent.push(`${init.method ?? "GET"} ${pathname}${search}`);
      return fetch(url, init);
    },
  };
}

// The test's own way into the gateway, as another page of the same account
// would: the token stored for the page, and the groups API with it.
export async function signedInAccount(baseUrl: string) {
  const deviceId = crypto.randomUUID();
  localStorage.setItem("veloro.deviceId", deviceId);
  const auth = await groupsRequest<{ accessToken: string; expiraEm: string }>({ baseUrl }, "POST", "/v1/auth/token", {
    body: { credencialSessao: settings.sessionCredential, deviceId },
  });
  localStorage.setItem("veloro.accessToken", auth.accessToken);
  localStorage.setItem("veloro.accessTokenExpiraEm", auth.expiraEm);
  const call = <T = Record<string, unknown>>(method: string, path: string, body?: unknown) =>
    groupsRequest<T>({ baseUrl }, method, path, { body, token: auth.accessToken });
  return {
    token: auth.accessToken,
    call,
    async group(nome: string, creditos = 0): Promise<{ id: string; codigo: string }> {
      const { grupo } = await call<{ grupo: { id: string } }>("POST", "/v1/groups", { nome });
      if (creditos) await call("POST", `/v1/groups/${grupo.id}/allocate`, { creditos });
      const { hash } = await call<{ hash: string }>("POST", `/v1/groups/${grupo.id}/pairing-hash`);
      return { id: grupo.id, codigo: hash };
    },
  };
}
