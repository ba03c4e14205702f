// The content security policy the production host serves its pages with:
// nothing of the development build's, and the directives default-src does
// not cover.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launch, waitFor } from "./lib/harness.mjs";

test("the production host serves its pages with no local server in the policy and with the four extra directives", async () => {
  const noPages = mkdtempSync(join(tmpdir(), "veloro-nopages-"));
  const env = await launch(noPages, { binary: process.env.VELORO_HOST, extraEnv: { VELORO_LOG: "veloro_desktop::shell=debug" } });
  try {
    const line = await waitFor(() => env.host.stderr().split("\n").find((l) => l.includes("política de segurança de conteúdo")),
      { what: () => `a política no registro do host: ${env.host.stderr()}` });
    const policy = line.slice(line.indexOf(": ", line.indexOf("conteúdo")) + 2).trim();
    const directives = new Map(policy.split(";").map((d) => d.trim().split(/\s+/)).map(([name, ...values]) => [name, values]));
    for (const [name, values] of directives) {
      for (const v of values) assert.doesNotMatch(v, /localhost|127\.0\.0\.1/, `${name} ${v}`);
    }
    for (const name of ["object-src", "base-uri", "form-action", "frame-ancestors"]) {
      assert.deepEqual(directives.get(name), ["'none'"], name);
    }
    assert.deepEqual(directives.get("default-src"), ["'self'"]);
  } finally {
    await env.stop();
    rmSync(noPages, { recursive: true, force: true });
  }
});
