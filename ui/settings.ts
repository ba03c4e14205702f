// The built-in settings, shared with the host: config/settings.json, with the
// same VELORO_* environment overrides the CMake build applies.
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

export const SETTING_ENV: Record<string, string> = {
  gatewayBaseUrl: "VELORO_GATEWAY_BASE_URL",
  sttStreamingUrl: "VELORO_STT_STREAMING_URL",
  productDomain: "VELORO_PRODUCT_DOMAIN",
  apiHost: "VELORO_API_HOST",
  stagingApiHost: "VELORO_STAGING_API_HOST",
  checkoutHost: "VELORO_CHECKOUT_HOST",
  whatsappWebUrl: "VELORO_WHATSAPP_WEB_URL",
  tutorialVideoUrl: "VELORO_TUTORIAL_VIDEO_URL",
  sessionCredential: "VELORO_SESSION_CREDENTIAL",
};

export function loadSettings(env: Record<string, string | undefined> = process.env): Record<string, string> {
  const file = fileURLToPath(new URL("../config/settings.json", import.meta.url));
  const base = JSON.parse(readFileSync(file, "utf8")) as Record<string, string>;
  const settings: Record<string, string> = {};
  for (const [key, envName] of Object.entries(SETTING_ENV)) {
    const override = env[envName];
    settings[key] = override !== undefined && override !== "" ? override : base[key];
  }
  return settings;
}
