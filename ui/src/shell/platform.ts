export type DesktopPlatform = "windows" | "linux" | "macos" | "other";

// The desktop the page runs on, read from the engine's user agent: the host
// reports no platform, and each webview names its system there (WebView2
// "Windows NT", WebKitGTK "X11; Linux", WKWebView "Macintosh").
export function desktopPlatform(userAgent: string = typeof navigator === "undefined" ? "" : navigator.userAgent): DesktopPlatform {
  if (/Windows/i.test(userAgent)) return "windows";
  if (/Macintosh|Mac OS X/i.test(userAgent)) return "macos";
  if (/Linux|X11|Wayland|CrOS/i.test(userAgent) && !/Android/i.test(userAgent)) return "linux";
  return "other";
}
