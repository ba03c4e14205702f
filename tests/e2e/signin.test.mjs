// The sign-in window of the built application, served from the host's own
// scheme, as it reaches the screen: a transparent, undecorated window whose
// page paints the whole card. The gateway is out of reach on the test's own
// network, so the window stays up on its retry step.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { hostWindows, launch, screenPixels, waitFor } from "./lib/harness.mjs";

const run = promisify(execFile);

// Points of the card, from the window's top left, and the colours the page's
// styles give them: the brand pane's surface and the step pane's background.
const CARD = [
  { name: "painel da marca", at: [100, 500], rgb: [0x14, 0x18, 0x1d] },
  { name: "painel do passo", at: [800, 250], rgb: [0x0b, 0x0e, 0x11] },
];

// Without a compositing manager the screen takes the window's pixels as they
// are; with one, the window is blended over the desktop, which xcompmgr fills
// with grey.
const cases = [
  { name: "sem compositor", compositor: false, desktop: [0, 0, 0] },
  { name: "com compositor", compositor: true, desktop: [128, 128, 128] },
];

for (const { name, compositor, desktop } of cases) {
  test(`${name}: the sign-in window shows its two-pane card over the desktop`, async () => {
    const pages = mkdtempSync(join(tmpdir(), "veloro-nopages-"));
    const env = await launch(pages, { binary: process.env.VELORO_HOST, compositor });
    try {
      const { x, host } = env;
      // The window is placed once mapped, so where it is is read again with
      // every look at the screen.
      let seen = "janela de login não mapeada";
      const login = await waitFor(async () => {
        const w = (await hostWindows(x.display, host.proc.pid)).find((w) => w.title === "Entrar no Veloro");
        if (!w?.mapped) return null;
        const points = [
          ...CARD.map(({ name, at: [px, py], rgb }) => ({ name, at: [w.x + px, w.y + py], rgb })),
          { name: "área de trabalho", at: [w.x - 20, w.y - 20], rgb: desktop },
        ];
        const pixel = await screenPixels(x);
        seen = `em ${w.x},${w.y}: ` + points.map(({ name, at }) => `${name} ${pixel(...at).join(",")}`).join("; ");
        return points.every(({ at, rgb }) => pixel(...at).join() === rgb.join()) ? w : null;
      }, { timeoutMs: 30000, what: () => `o cartão pintado (visto ${seen})` });
      assert.deepEqual([login.width, login.height], [880, 580]);

      const shots = process.env.VELORO_E2E_SCREENSHOTS;
      if (shots) {
        mkdirSync(shots, { recursive: true });
        await run("import", ["-window", "root", join(shots, `signin-${compositor ? "compositor" : "plain"}.png`)],
          { env: { ...process.env, DISPLAY: x.display } });
      }
    } finally {
      await env.stop();
      rmSync(pages, { recursive: true, force: true });
    }
  });
}
