import { createHash, randomBytes, timingSafeEqual } from "node:crypto";

// Secrets handed to clients (access tokens, pairing codes) are kept only as
// their SHA-256: a copy of the database lets nobody act as a device.

export const newSecret = (prefix: string) => `${prefix}_${randomBytes(32).toString("base64url")}`;

export const hashSecret = (secret: string) => createHash("sha256").update(secret, "utf8").digest("hex");

export function sameSecret(given: string, expected: string): boolean {
  const a = createHash("sha256").update(given).digest();
  const b = createHash("sha256").update(expected).digest();
  return timingSafeEqual(a, b);
}

// Without 0/O and 1/I, which a person copying the code by hand would confuse.
const CODE_ALPHABET = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

export function pairingCode(): string {
  // 32 symbols divide 256 evenly, so every symbol is equally likely.
  const chars = Array.from(randomBytes(8), (b) => CODE_ALPHABET[b % CODE_ALPHABET.length]).join("");
  return `VG-${chars.slice(0, 4)}-${chars.slice(4)}`;
}

export const normalizeCode = (code: string) => code.trim().toUpperCase();
