import { shellBridge } from "./bridge";
import type { CommandAnswer, CommandArgList, CommandName } from "./commandMap";

// Host commands fail with a plain string; wrapping it keeps the host's text
// as the message while giving callers a stack and the command's name.
export class ShellCommandError extends Error {
  readonly command: string;

  constructor(command: string, message: string) {
    super(message);
    this.name = "ShellCommandError";
    this.command = command;
  }
}

export class ShellUnavailableError extends Error {
  readonly command: string;

  constructor(command: string) {
    super(`comando "${command}" indisponível fora do aplicativo`);
    this.name = "ShellUnavailableError";
    this.command = command;
  }
}

function reasonText(reason: unknown): string {
  if (typeof reason === "string") return reason;
  if (reason instanceof Error) return reason.message;
  return String(reason);
}

// Outside the shell there is no host to ask: the call fails with
// ShellUnavailableError, and pages check `inShell()` first where the flow
// says the step is skipped or simulated.
export async function invoke<K extends CommandName>(command: K, ...args: CommandArgList<K>): Promise<CommandAnswer<K>> {
  const shell = shellBridge();
  if (!shell) throw new ShellUnavailableError(command);
  try {
    return (await shell.invoke(command, args[0] ?? {})) as CommandAnswer<K>;
  } catch (reason) {
    throw new ShellCommandError(command, reasonText(reason));
  }
}
