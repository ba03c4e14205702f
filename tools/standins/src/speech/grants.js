import { createHmac, randomBytes, randomUUID } from "node:crypto";

// Short-lived tokens as the provider's grant issues them: a signed JWT,
// 30 s unless the request asks for another ttl_seconds (1 to 3600).

export const DEFAULT_TTL_SECONDS = 30;
const MAX_TTL_SECONDS = 3600;

const base64url = (value) => Buffer.from(JSON.stringify(value)).toString("base64url");

export class GrantError extends Error {}

export class Grants {
  constructor(now) {
    this.now = now;
    this.secret = randomBytes(32);
    this.issued = new Map();
  }

  // `body` is the request's parsed JSON (or undefined for an empty body).
  issue(body) {
    const ttl = body?.ttl_seconds ?? DEFAULT_TTL_SECONDS;
    if (typeof ttl !== "number" || !Number.isFinite(ttl) || ttl < 1 || ttl > MAX_TTL_SECONDS) {
      throw new GrantError(`ttl_seconds deve ser um número entre 1 e ${MAX_TTL_SECONDS}`);
    }
    const issuedAt = this.now();
    for (const [token, grant] of this.issued) if (grant.expiresAt <= issuedAt) this.issued.delete(token);
    const payload = { iss: "veloro-standin", jti: randomUUID(), iat: Math.floor(issuedAt / 1000), exp: Math.floor(issuedAt / 1000 + ttl), scopes: ["usage:write"] };
    const unsigned = `${base64url({ alg: "HS256", typ: "JWT" })}.${base64url(payload)}`;
    const token = `${unsigned}.${createHmac("sha256", this.secret).update(unsigned).digest("base64url")}`;
    this.issued.set(token, { issuedAt, expiresAt: issuedAt + ttl * 1000 });
    return { access_token: token, expires_in: ttl };
  }

  // True while the token is one of ours and not past its lifetime.
  valid(token) {
    const grant = this.issued.get(token);
    return grant !== undefined && this.now() < grant.expiresAt;
  }
}
