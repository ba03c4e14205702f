import { copyText } from "./clipboard";

// The toast is on the user's own screen: it says what the mode is, and the
// participants learn of it from the notice the user pastes in the meeting's
// chat.
export const CONSENT_TOAST_TEXT = "Modo transparente: apoio de IA ativo nesta reunião.";
export const MEETING_NOTICE = "Aviso: estou usando um assistente de IA que transcreve esta reunião para me ajudar. Se alguém preferir que eu não use, é só me dizer.";
export const NOTICE_COPIED = "aviso copiado — cole no chat da reunião";
export const NOTICE_NOT_COPIED = `não consegui copiar — escreva no chat da reunião: “${MEETING_NOTICE}”`;

// The toast names the local time consent was given, when that time reads.
export function consentToastText(activatedAt: string | null): string {
  const when = activatedAt === null ? Number.NaN : Date.parse(activatedAt);
  if (Number.isNaN(when)) return CONSENT_TOAST_TEXT;
  const at = new Date(when);
  const two = (n: number) => String(n).padStart(2, "0");
  return `${CONSENT_TOAST_TEXT} Consentimento registrado às ${two(at.getHours())}:${two(at.getMinutes())}.`;
}

export interface ConsentNoticeTargets {
  toggle: HTMLInputElement;
  // The toast's line about the notice; this module alone writes it.
  status: HTMLElement;
}

// Switching consent on copies the notice for the meeting's chat.
export function installConsentNotice(targets: ConsentNoticeTargets, copy: (text: string) => Promise<boolean> = copyText): void {
  let turn = 0;
  targets.toggle.addEventListener("change", async () => {
    const mine = ++turn;
    targets.status.textContent = "";
    if (!targets.toggle.checked) return;
    const copied = await copy(MEETING_NOTICE).catch(() => false);
    if (mine === turn) targets.status.textContent = copied ? NOTICE_COPIED : NOTICE_NOT_COPIED;
  });
}
