// Error answers in the provider's documented body: {error: {type, code, message, param, doc_url}}.

export class StripeApiError extends Error {
  constructor(status, message, { type = "invalid_request_error", code, param } = {}) {
    super(message);
    this.status = status;
    const error = { type, message };
    if (code) {
      error.code = code;
      error.doc_url = `https://stripe.com/docs/error-codes/${code.replaceAll("_", "-")}`;
    }
    if (param) error.param = param;
    this.body = { error };
  }
}

export const missing = (param) => new StripeApiError(400, `Missing required param: ${param}.`, { code: "parameter_missing", param });
export const invalidValue = (param, message) => new StripeApiError(400, message, { code: "parameter_invalid_integer", param });
export const noSuch = (kind, id, param) => new StripeApiError(404, `No such ${kind}: '${id}'`, { code: "resource_missing", param });
