// The anonymous session credential comes from the app's own settings, with
// the same environment override the app's build applies, so both sides agree.
import { readFileSync } from "node:fs";

const SETTINGS_FILE = new URL("../../../config/settings.json", import.meta.url);

export function sessionCredentialSetting(env = process.env) {
  const override = env.VELORO_SESSION_CREDENTIAL;
  if (override) return override;
  const settings = JSON.parse(readFileSync(SETTINGS_FILE, "utf8"));
  return settings.sessionCredential;
}
