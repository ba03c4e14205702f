// The private X server every end-to-end test runs on keeps answering new
// clients whatever the Xvfb servers started beside it do to its socket file.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { rmSync } from "node:fs";
import { promisify } from "node:util";
import { startXvfb } from "./lib/harness.mjs";

const run = promisify(execFile);
let x;

after(async () => {
  await x?.stop();
});

test("a new client is answered after the server's socket file went away and its last client left", async () => {
  x = await startXvfb();
  const ask = () => run("xwininfo", ["-root"], { env: { ...process.env, DISPLAY: x.display }, timeout: 10000 });
  // With tests running side by side, a running server's socket file can go
  // away; its abstract socket, which clients try first, stays.
  rmSync(`/tmp/.X11-unix/X${x.display.slice(1)}`, { force: true });
  await ask(); // the last client leaves
  for (let i = 0; i < 3; i++) {
    const { stdout } = await ask();
    assert.match(stdout, /Width: 1280/);
  }
});
