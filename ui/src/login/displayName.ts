import { LOGIN_EMAIL_KEY } from "../gateway";

export const ANONYMOUS_NAME = "este dispositivo";

// The e-mail a former sign-in left behind, if any; this page never writes it.
export function loginDisplayName(): string {
  let stored: string | null = null;
  try {
    stored = localStorage.getItem(LOGIN_EMAIL_KEY);
  } catch {
    // Unreadable storage reads as nothing stored.
  }
  return stored?.trim() || ANONYMOUS_NAME;
}
