// The providers' fakes in a process of their own for the load generator, so
// their work does not slow the devices' clock. Prints their addresses as
// one JSON line and serves until killed.
import { fakeChat, fakeSpeechGrant, fakeStripe } from "../test/support/providers.ts";

const grant = await fakeSpeechGrant();
const model = await fakeChat(() => ({ words: ["O prazo ", "é ", "sexta."] }));
const stripe = await fakeStripe();
process.stdout.write(`${JSON.stringify({ grant: grant.url, model: model.url, stripe: stripe.url })}\n`);
process.on("SIGTERM", () => process.exit(0));
