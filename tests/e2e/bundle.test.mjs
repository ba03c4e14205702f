// The real host serving a bundle of test pages the way it serves the
// application's: from its own scheme, with the content security policy, and
// one local storage that outlives the process.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { promisify } from "node:util";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launch, waitFor } from "./lib/harness.mjs";

// Pages the test's server would answer do not exist here: the host reads them all from its bundle.
const noPages = mkdtempSync(join(tmpdir(), "veloro-nopages-"));
const home = mkdtempSync(join(tmpdir(), "veloro-home-"));
const binary = process.env.VELORO_HOST_TESTBUNDLE;

after(() => {
  rmSync(noPages, { recursive: true, force: true });
  rmSync(home, { recursive: true, force: true });
});

// WebKit writes local storage to disk a moment after a page sets it, and a
// process ended before then loses the write: the first run ends once the
// value is on disk, so the second can read it back.
const storageFile = join(home, "data", "com.veloro.desktop", "localstorage", "veloro_app_0.localstorage");
async function storedOnDisk(key) {
  try {
    const { stdout } = await promisify(execFile)("sqlite3", ["-readonly", storageFile,
      `select count(*) from ItemTable where key = '${key}'`]);
    return stdout.trim() === "1";
  } catch {
    return false;
  }
}

async function run(check) {
  const env = await launch(noPages, { binary, home });
  try {
    await check(env.pages);
  } finally {
    await env.stop();
  }
}

test("bundle pages get the bridge under the policy, and share storage that persists", async () => {
  await run(async (pages) => {
    const index = await pages.report((r) => r.page === "index" && r.loaded);
    assert.equal(index.href, "veloro://app/index.html");
    assert.equal(index.label, "overlay");
    assert.equal(index.state, "unsupported");
    assert.equal(index.inlineScriptRan, false, "inline scripts are refused");
    assert.equal(index.outsideFetch, "recusado");
    assert.equal(index.violated, "connect-src");
    assert.equal(index.previousRun, null);
    const grupos = await pages.report((r) => r.page === "grupos" && r.loaded);
    assert.equal(grupos.label, "grupos");
    // Pages in other web processes see a write once the storage process has
    // passed it on, not at once.
    const shared = await waitFor(async () => (await pages.ask("grupos", { storageGet: "veloro.e2e.run" })).value, { what: "armazenamento compartilhado" });
    assert.equal(shared, "1");
    await waitFor(() => storedOnDisk("veloro.e2e.run"), { what: "armazenamento gravado em disco" });
  });
  await run(async (pages) => {
    const index = await pages.report((r) => r.page === "index" && r.loaded);
    assert.equal(index.previousRun, "1");
  });
});
