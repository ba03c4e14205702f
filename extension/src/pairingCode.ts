// The group's pairing code as the desktop shows it: "VG-" and two blocks of
// four letters or digits. The user types or pastes it; the field keeps it in
// that shape as it grows, so a code typed without dashes or in lower case
// still reads like the one on the desktop.

export type CodeCheck =
  | { estado: "vazio" }
  | { estado: "incompleto"; codigo: string }
  | { estado: "valido"; codigo: string }
  | { estado: "invalido"; codigo: string; motivo: string };

const BLOCK = 4;
const PREFIX = "VG";

// What the field should show for what was typed: upper case, spaces gone and
// the dashes where the code has them. Characters that can be in no code are
// kept, so the user sees what is wrong rather than having it vanish.
export function formatCode(typed: string): string {
  const raw = typed.toUpperCase().replace(/[\s-]+/g, "");
  const parts = [raw.slice(0, PREFIX.length), raw.slice(PREFIX.length, PREFIX.length + BLOCK), raw.slice(PREFIX.length + BLOCK)];
  let shown = parts[0];
  if (raw.length > PREFIX.length) shown += `-${parts[1]}`;
  if (raw.length > PREFIX.length + BLOCK) shown += `-${parts[2]}`;
  return shown;
}

export function checkCode(typed: string): CodeCheck {
  const codigo = formatCode(typed);
  if (codigo === "") return { estado: "vazio" };
  const raw = codigo.replace(/-/g, "");
  if (/[^A-Z0-9]/.test(raw)) return { estado: "invalido", codigo, motivo: "o código tem só letras e números" };
  if (!PREFIX.startsWith(raw.slice(0, PREFIX.length))) return { estado: "invalido", codigo, motivo: "o código começa com VG-" };
  const length = PREFIX.length + 2 * BLOCK;
  if (raw.length > length) return { estado: "invalido", codigo, motivo: "o código tem 8 caracteres depois de VG-" };
  if (raw.length < length) return { estado: "incompleto", codigo };
  return { estado: "valido", codigo };
}
