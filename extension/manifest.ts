// The extension's manifest. Its permissions are what capturing the tab the
// user connected needs and nothing more: the popup's press (activeTab) lets
// it see and capture that one tab, tabCapture and offscreen hold its audio,
// storage keeps the session the popup shows. The gateway's socket needs no
// host permission.
export function extensionManifest(version: string, iconSizes: number[]) {
  const icons = Object.fromEntries(iconSizes.map((size) => [String(size), `icons/${size}.png`]));
  return {
    manifest_version: 3,
    name: "Vel Oro — áudio da aba",
    short_name: "Vel Oro",
    description: "Envia o áudio de uma aba ao grupo do Vel Oro cujo código você colar.",
    version,
    minimum_chrome_version: "116",
    icons,
    action: { default_popup: "popup.html", default_title: "Vel Oro — áudio da aba", default_icon: icons },
    background: { service_worker: "background.js", type: "module" },
    permissions: ["activeTab", "tabCapture", "offscreen", "storage"],
    // Opening the popup from the keyboard is the same gesture as a click on
    // the icon: it lets the extension capture the tab it was opened on.
    commands: { _execute_action: { suggested_key: { default: "Alt+Shift+V" }, description: "Abrir o Vel Oro nesta aba" } },
  };
}
