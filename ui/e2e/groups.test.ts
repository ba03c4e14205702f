import type { BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startTestbed, TabExtension, type Testbed } from "../../tools/testbed/src/index.js";
import { loadSettings } from "../settings";
import { buildPages, launchBrowser, ORIGIN, saveScreenshot, type BuiltPages } from "./browser";
import { installGroupsShell, type GroupsHost } from "./groupsShell";

// The groups list and a group's window as built, in Chromium, against
// our gateway, with the stand-in extension playing a browser tab: from
// creating a group to its tab's words in both windows.
const clock = { offsetMs: 0 };
let gateway: Testbed;
let pages: BuiltPages;
let context: BrowserContext;
let list: Page;
let group: Page;
let tab: TabExtension;
let grupoId: string;

beforeAll(async () => {
  gateway = await startTestbed({ credential: loadSettings().sessionCredential, now: () => Date.now() + clock.offsetMs });
  pages = await buildPages({ VELORO_GATEWAY_BASE_URL: gateway.baseUrl });
  context = await launchBrowser(pages, { width: 760, height: 640 });
});

afterAll(async () => {
  await tab?.close();
  await context?.close();
  await gateway?.close();
  await pages?.close();
});

const text = (page: Page, selector: string) => page.locator(selector).first().textContent();
const waitForText = (page: Page, selector: string, wanted: string) =>
  page.waitForFunction(([s, w]) => document.querySelector(s)?.textContent === w, [selector, wanted] as const, { timeout: 15_000 });
const lines = (page: Page, box: string) => page.locator(`${box} > div`).allTextContents();
// What the speech stand-in makes of the tab's speech.
const heard = (seconds: number, interim = false) => TabExtension.heard(seconds, { interim });


async function openPage(file: string, label: string, viewport: { width: number; height: number }): Promise<Page> {
  const page = await context.newPage();
  await page.setViewportSize(viewport);
  await page.addInitScript(installGroupsShell, label);
  await page.goto(`${ORIGIN}/${file}`);
  return page;
}

describe("the groups windows in Chromium", () => {
  it("create a group, fund it, pair a tab with its code and open its window", async () => {
    list = await openPage("grupos.html", "grupos", { width: 760, height: 640 });
    await waitForText(list, "#authLine", "conectado · saldo geral: 20 créditos");
    await list.fill("#nome", "Reunião cliente");
    await list.click("#criar");
    await list.locator(".card .name", { hasText: "Reunião cliente" }).waitFor();
    const card = list.locator("#grupos .card").first();
    await card.locator("input.amount").fill("3");
    await card.getByRole("button", { name: "Alocar →" }).click();
    await waitForText(list, "#grupos .card .pill", "carteira: 3 créd");
    await card.getByRole("button", { name: "Gerar código" }).click();
    await card.locator(".hash", { hasText: /^VG-/ }).waitFor();

    tab = await TabExtension.pair(gateway.origin, (await card.locator(".hash").textContent()) ?? "", { titulo: "Meet — Reunião cliente" });
    grupoId = tab.grupoId;
    await card.getByRole("button", { name: "Abrir janela" }).click();
    await list.waitForFunction(() => (window as unknown as { __groupsHost: GroupsHost }).__groupsHost.commands.length === 2);
    const commands = await list.evaluate(() => (window as unknown as { __groupsHost: GroupsHost }).__groupsHost.commands);
    expect(commands).toEqual([
      { command: "is_logged_in", args: {} },
      { command: "open_group_window", args: { grupoId, nome: "Reunião cliente" } },
    ]);

    group = await openPage("grupo.html", `grupo-${grupoId}`, { width: 520, height: 680 });
    await waitForText(group, "#wsStatus", "assinando este grupo");
    expect(await text(group, "#titulo")).toBe(`Grupo ${grupoId}`);
    await list.click("#subscribe");
    await waitForText(list, "#wsStatus", "assinando (todos os grupos)");
  });

  it("show what the tab says live in both, with its budget", async () => {
    tab.speak(1.5);
    for (const page of [list, group]) await page.locator(".tx > div.final").first().waitFor();
    // 30 s of the tab's audio in all.
    tab.silence(28);
    await waitForText(group, "#budget", "⏳ ~2 min (1 fonte(s)) · carteira 2 créd");
    await waitForText(list, "#live .budget", "⏳ ~2 min (1 fonte(s)) · carteira 2 créd");
    expect(await lines(list, "#live .tx")).toEqual([`… ${heard(1, true)}`, heard(1.5)]);
    expect(await lines(group, "#tx")).toEqual([`… ${heard(1, true)}`, heard(1.5)]);
    expect(await text(list, "#live .live-title")).toBe("Meet — Reunião cliente");
    expect(await text(group, "#titulo")).toBe("Meet — Reunião cliente");

    tab.speak(0.7);
    await group.locator("#tx > div", { hasText: heard(0.7) }).waitFor();
    await group.click("#resumir");
    await group.locator("#resultados .card").waitFor();
    await waitForText(group, "#resumoMsg", "−1 créd");
    await group.click("#hash");
    await group.locator("#hashVal", { hasText: /^VG-/ }).waitFor();
    await saveScreenshot(list, "grupos.png", { fullPage: true });
    await saveScreenshot(group, "grupo.png", { fullPage: true });
  });

  it("exchange the token again when the gateway calls it invalid, and follow the group again", async () => {
    const old = await list.evaluate(() => localStorage.getItem("veloro.accessToken"));
    // The new exchange waits until the lost line has gone by, so it cannot
    // reach a page once it has subscribed again.
    let release = () => {};
    const held = new Promise<void>((r) => (release = r));
    await context.route("**/v1/auth/token", async (route) => {
      await held;
      await route.continue();
    });
    clock.offsetMs = 2 * 3600_000;
    await gateway.tabAudio.speakUnheard(tab, 0.8);
    release();
    const subscribed = () => gateway.tabAudio.pages.filter((p) => p.subscribed);
    await gateway.tabAudio.until(() => subscribed().length === 2 && subscribed().every((p) => p.token !== old));
    await waitForText(list, "#wsStatus", "assinando (todos os grupos)");
    await waitForText(group, "#wsStatus", "assinando este grupo");
    await context.unroute("**/v1/auth/token");
    tab.speak(0.9);
    for (const page of [list, group]) await page.locator(".tx > div", { hasText: heard(0.9) }).waitFor();
    for (const page of [list, group]) expect(await lines(page, ".tx")).not.toContain(heard(0.8));
  });

  it("show the group's credit running out in both", async () => {
    tab.silence(150);
    await waitForText(group, "#budget", "🛑 crédito do grupo acabou");
    await waitForText(list, "#live .budget", "🛑 crédito do grupo acabou");
    await waitForText(list, "#grupos .card .pill", "carteira: 0 créd");
    await saveScreenshot(list, "grupos-sem-credito.png", { fullPage: true });
  });
});
