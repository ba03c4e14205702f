// Checked by `tsc --noEmit` and never run: each `@ts-expect-error` fails the
// type check the day the call below it is accepted.
import { invoke } from "./commands";

export async function commandsThatMustNotTypeCheck(): Promise<void> {
  // @ts-expect-error a misspelt command
  await invoke("show_overlays");
  // @ts-expect-error an argument the command does not take
  await invoke("open_external", { href: "https://veloro.app" });
  // @ts-expect-error an argument of the wrong type
  await invoke("set_pointer_lock", { locked: "sim" });
  // @ts-expect-error a required argument left out
  await invoke("open_group_window", { grupoId: "g1" });
  // @ts-expect-error a command that takes arguments called without them
  await invoke("set_interactive_rects");
  // @ts-expect-error a command that takes nothing called with something
  await invoke("start_session", { mode: "record" });
  // @ts-expect-error the answer read as another type
  const started: string = (await invoke("start_session")).started_at_ms;
  void started;
}

export async function commandsThatTypeCheck(): Promise<number> {
  await invoke("open_group_window", { grupoId: "g1", nome: "Vendas" });
  const state: "excluded" | "degraded" | "unsupported" | null = await invoke("get_stealth_state");
  void state;
  return (await invoke("start_session")).started_at_ms;
}
