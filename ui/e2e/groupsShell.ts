// Installed in a groups page before its scripts run: stands in for the host's
// bridge with the window's label, and records the commands the page invokes.
// The user has signed in, and the device the sign-in registered is stored.
export function installGroupsShell(label: string): void {
  const commands: { command: string; args: unknown }[] = [];
  const noop = async () => {};
  if (!localStorage.getItem("veloro.deviceId")) localStorage.setItem("veloro.deviceId", crypto.randomUUID());
  Object.assign(window, {
    __groupsHost: { commands },
    __veloroShell: {
      async invoke(command: string, args: unknown = {}) {
        commands.push({ command, args });
        if (command === "is_logged_in") return true;
        if (command !== "open_group_window") throw `comando desconhecido: ${command}`;
        return null;
      },
      listen: async () => noop,
      window: { label, show: noop, hide: noop, minimize: noop, close: noop },
      registerShortcut: noop,
    },
  });
}

export interface GroupsHost {
  commands: { command: string; args: unknown }[];
}
