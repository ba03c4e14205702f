import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ShellCommandError } from "../shell";
import { installAnsweringShell } from "../shell/testShell";
import { installGroupsEntry } from "./groupsEntry";

beforeEach(() => {
  const page = new DOMParser().parseFromString(readFileSync(resolve(import.meta.dirname, "../../index.html"), "utf8"), "text/html");
  document.body.innerHTML = page.body.innerHTML;
  vi.spyOn(console, "info").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});

afterEach(() => {
  vi.restoreAllMocks();
  delete window.__veloroShell;
});

const entry = () => document.getElementById("open-groups") as HTMLButtonElement;

describe("the groups entry in the settings popover", () => {
  it("sits in the popover, whose clicks reach the page on the click-through overlay", () => {
    expect(entry().closest("#settings-panel")?.hasAttribute("data-interactive")).toBe(true);
    expect(entry().textContent).toBe("abrir grupos de abas");
  });

  it("asks the host to show the groups window, once per click", async () => {
    const invoke = installAnsweringShell(async () => null);
    installGroupsEntry();
    entry().click();
    entry().click();
    expect(invoke.mock.calls).toEqual([["show_groups_window", {}], ["show_groups_window", {}]]);
    expect(console.error).not.toHaveBeenCalled();
  });

  it("logs the host's refusal", async () => {
    installAnsweringShell(async () => {
      throw "a janela 'grupos' não pôde ser criada";
    });
    const logged = new Promise<unknown[]>((resolveLog) => vi.mocked(console.error).mockImplementation((...args) => resolveLog(args)));
    installGroupsEntry();
    entry().click();
    const [line, error] = await logged;
    expect(line).toBe("[veloro] falha ao abrir a janela de grupos:");
    expect(error).toEqual(new ShellCommandError("show_groups_window", "a janela 'grupos' não pôde ser criada"));
  });

  it("opens the list in a browser tab outside the app", () => {
    const open = vi.spyOn(window, "open").mockImplementation(() => null);
    installGroupsEntry();
    entry().click();
    expect(open).toHaveBeenCalledWith("grupos.html", "_blank");
  });

  it("refuses a page without the button", () => {
    document.body.replaceChildren();
    expect(() => installGroupsEntry()).toThrow("elemento #open-groups ausente na página do overlay");
  });
});
