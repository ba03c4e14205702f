// The tab-audio source socket lives on the gateway's origin, ws: or wss: as
// the base URL is http: or https:.
export const SOURCE_PATH = "/v1/tab-audio/source";

export function sourceUrl(gatewayBaseUrl: string): string {
  const url = new URL(SOURCE_PATH, gatewayBaseUrl);
  url.protocol = url.protocol === "https:" ? "wss:" : "ws:";
  return url.href;
}
