// Error answers in the API's documented body: {error: {message, type, param, code}}.

export class ApiError extends Error {
  constructor(status, message, { type = "invalid_request_error", param = null, code = null, headers = {} } = {}) {
    super(message);
    this.status = status;
    this.body = { error: { message, type, param, code } };
    this.headers = headers;
  }
}

export const invalid = (message, param = null) => new ApiError(400, message, { param });

export function failure(status, retryAfter) {
  switch (status) {
    case 400:
      return invalid("The stand-in was told to refuse this request.");
    case 401:
      return new ApiError(401, "Incorrect API key provided.", { code: "invalid_api_key" });
    case 429:
      return new ApiError(429, "Rate limit reached for requests. Please try again later.", {
        type: "requests",
        code: "rate_limit_exceeded",
        headers: retryAfter === undefined ? {} : { "retry-after": String(retryAfter) },
      });
    case 500:
      return new ApiError(500, "The server had an error while processing your request. Sorry about that!", { type: "server_error" });
    default:
      return new ApiError(503, "The server is overloaded or not ready yet.", { type: "server_error" });
  }
}
