import { mkdirSync, readFileSync, renameSync, writeFileSync } from "node:fs";
import { dirname } from "node:path";

// The access tokens in a small file of their own, readable by the user
// alone. Expired tokens are dropped on every read and write, so the file
// holds at most an hour of sign-ins.

export function loadAccessTokens(file, now) {
  let saved;
  try {
    saved = JSON.parse(readFileSync(file, "utf8"));
  } catch {
    // No file yet, or one cut short by a crash: start with no tokens.
    return new Map();
  }
  const entries = Object.entries(saved?.accessTokens ?? {}).filter(
    ([token, entry]) =>
      typeof token === "string" && typeof entry?.deviceId === "string" && Number.isFinite(entry?.expiresAt) && entry.expiresAt > now,
  );
  return new Map(entries.map(([token, { deviceId, expiresAt }]) => [token, { deviceId, expiresAt }]));
}

// Written beside the file and renamed over it, so a reader never sees half.
export function saveAccessTokens(file, tokens, now) {
  const accessTokens = Object.fromEntries([...tokens].filter(([, entry]) => entry.expiresAt > now));
  mkdirSync(dirname(file), { recursive: true, mode: 0o700 });
  const partial = `${file}.${process.pid}.tmp`;
  writeFileSync(partial, JSON.stringify({ accessTokens }), { mode: 0o600 });
  renameSync(partial, file);
}
