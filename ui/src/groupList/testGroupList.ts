import { afterAll, afterEach, beforeAll, beforeEach, expect, vi } from "vitest";
import { startTestGateway, type Testbed } from "../gateway/testGateway";
import { TabExtension, loadPageMarkup, recordingFetch, until } from "../groups/testGroupsPage";
import type { FetchLike } from "../groups/request";
import { groupListElements, type GroupListElements } from "./elements";
import { startGroupList } from "./page";

// The groups list page on a fresh document for each test, against one
// testbed gateway per file; the bindings below are the current test's.
export const clock = { offsetMs: 0 };
export let gateway: Testbed;
export let el: GroupListElements;
export let net: ReturnType<typeof recordingFetch>;
const tabs: TabExtension[] = [];

export function useGroupListPage(): void {
  beforeAll(async () => {
    gateway = await startTestGateway({ now: () => Date.now() + clock.offsetMs });
  });
  afterAll(() => gateway.close());

  beforeEach(() => {
    localStorage.clear();
    loadPageMarkup("grupos.html");
    el = groupListElements();
    net = recordingFetch();
    vi.spyOn(console, "warn").mockImplementation(() => {});
    vi.spyOn(console, "error").mockImplementation(() => {});
  });

  afterEach(async () => {
    el.unsub.click();
    await Promise.all(tabs.splice(0).map((tab) => tab.close()));
    clock.offsetMs = 0;
    vi.useRealTimers();
    vi.restoreAllMocks();
    delete window.__veloroShell;
  });
}

export const start = (baseUrl = gateway.baseUrl, fetch: FetchLike = net.fetch) => startGroupList({ baseUrl, fetch });
export const cards = () => [...el.grupos.querySelectorAll<HTMLElement>(".card")];
export const cardOf = (nome: string) => {
  const card = cards().find((c) => c.querySelector(".name")?.textContent === nome);
  if (!card) throw new Error(`sem cartão para ${nome}`);
  const buttons = Object.fromEntries([...card.querySelectorAll("button")].map((b) => [b.textContent ?? "", b]));
  return {
    card,
    pill: () => card.querySelector(".pill")?.textContent,
    amount: card.querySelector<HTMLInputElement>("input.amount")!,
    code: card.querySelector<HTMLElement>(".hash")!,
    message: card.querySelector<HTMLElement>(".msg")!,
    click: (name: string) => buttons[name].click(),
    buttonNames: Object.keys(buttons),
  };
};
export const liveCard = (title: string) => [...el.live.querySelectorAll<HTMLElement>(".card")].find((c) => c.querySelector(".live-title")?.textContent === title);
export const lines = (card: HTMLElement | undefined) => [...(card?.querySelectorAll(".tx > div") ?? [])].map((l) => `${l.className}: ${l.textContent}`);

export async function pair(codigo: string, titulo: string): Promise<TabExtension> {
  const tab = await TabExtension.pair(gateway.origin, codigo, { titulo });
  tabs.push(tab);
  return tab;
}

export async function subscribed(): Promise<void> {
  el.subscribe.click();
  expect(el.wsStatus.textContent).toBe("conectando…");
  await until(() => el.wsStatus.textContent === "assinando (todos os grupos)", "assinatura");
  expect(el.wsStatus.className).toContain("ok");
}
