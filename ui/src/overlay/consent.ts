export const CONSENT_TOAST_TEXT = "Participantes avisados: apoio de IA ativo nesta reunião.";

// The toast names the local time consent was given, when that time reads.
export function consentToastText(activatedAt: string | null): string {
  const when = activatedAt === null ? Number.NaN : Date.parse(activatedAt);
  if (Number.isNaN(when)) return CONSENT_TOAST_TEXT;
  const at = new Date(when);
  const two = (n: number) => String(n).padStart(2, "0");
  return `${CONSENT_TOAST_TEXT} Consentimento registrado às ${two(at.getHours())}:${two(at.getMinutes())}.`;
}
