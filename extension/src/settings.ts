// The gateway's address, built in from config/settings.json (or its
// VELORO_GATEWAY_BASE_URL override) as the desktop's pages are.
declare const __VELORO_GATEWAY_BASE_URL__: string;

export const gatewayBaseUrl: string = __VELORO_GATEWAY_BASE_URL__;
