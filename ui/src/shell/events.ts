import { shellBridge, type Unlisten } from "./bridge";

// Outside the shell no host event ever arrives, so listening succeeds and
// the returned unlisten does nothing.
export async function listen<T = unknown>(event: string, handler: (payload: T) => void): Promise<Unlisten> {
  const shell = shellBridge();
  if (!shell) return () => {};
  return shell.listen(event, (payload) => handler(payload as T));
}
