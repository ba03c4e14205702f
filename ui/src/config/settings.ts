// The built-in settings, injected at build time from config/settings.json.
export interface Settings {
  gatewayBaseUrl: string;
  sttStreamingUrl: string;
  productDomain: string;
  apiHost: string;
  stagingApiHost: string;
  checkoutHost: string;
  whatsappWebUrl: string;
  tutorialVideoUrl: string;
  sessionCredential: string;
}

declare const __VELORO_SETTINGS__: Settings;

export const settings: Settings = __VELORO_SETTINGS__;
