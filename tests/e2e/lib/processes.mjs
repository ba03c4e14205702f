// Processes a test starts and waits on: each dies with the test, the
// clients it runs answer within a bound, and a wait gives up after one.
import { spawn, execFile } from "node:child_process";
import { readFileSync, readdirSync } from "node:fs";
import { promisify } from "node:util";

const execFileAsync = promisify(execFile);

// The X and sound clients it runs answer at once; one that hangs (on a
// stalled server) fails the wait that called it instead of the whole test.
export const run = (command, args, options) => execFileAsync(command, args, { timeout: 30000, ...options });

// Every process a test starts gets SIGKILL when the test process dies,
// however it dies (a failed hook, a crash, ctest's kill on TIMEOUT): nothing
// of one run is left behind to disturb the next.
const [SETPRIV, ...PDEATHSIG] = ["setpriv", "--pdeathsig", "KILL", "--"];
// The same, for a command in a shell line.
export const DIE_WITH_TEST = [SETPRIV, ...PDEATHSIG].join(" ");

export function spawnOwned(command, args, options) {
  return spawn(SETPRIV, [...PDEATHSIG, command, ...args], options);
}

// Whether a process of group `pgid` is still running; a zombie, which only
// waits for its parent, is not.
export function groupRunning(pgid) {
  for (const pid of readdirSync("/proc")) {
    if (!/^\d+$/.test(pid)) continue;
    let stat;
    try {
      stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    } catch {
      continue; // it ended while we looked
    }
    const [state, , pgrp] = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    if (Number(pgrp) === pgid && state !== "Z") return true;
  }
  return false;
}

// Waits until `check` returns a truthy value, asking again after each X or
// page event would be ideal; the X server offers no such feed to a test, so
// it asks every 50 ms and gives up after `timeoutMs`. `what` names the
// condition, or is a function that describes it as last seen.
export async function waitFor(check, { timeoutMs = 15000, what = "condição" } = {}) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`tempo esgotado esperando: ${typeof what === "function" ? what() : what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}
