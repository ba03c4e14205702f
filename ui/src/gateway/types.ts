// The contract is defined once, beside the gateway that answers it.
export * from "../../../contract/gateway.ts";
