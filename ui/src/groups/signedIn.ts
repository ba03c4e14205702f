import { inShell, invoke, listen } from "../shell";

// Resolves once the user has signed in. In the app the sign-in window is the
// one that registers this installation with the gateway. Every window runs in
// a web process of its own, and what one writes to the shared storage reaches
// the others a moment later: a groups page that took a token on a fresh
// installation before that registration could register a second device id,
// and its groups would belong to an account the other windows never use.
// Outside the app there is no sign-in to wait for.
export async function whenSignedIn(): Promise<void> {
  if (!inShell()) return;
  let signedIn!: () => void;
  const done = new Promise<void>((resolve) => (signedIn = resolve));
  const unlisten = await listen("login://complete", () => signedIn());
  try {
    if (await invoke("is_logged_in")) signedIn();
  } catch (error) {
    console.error("[veloro] falha ao consultar login:", error);
  }
  await done;
  await unlisten();
}
