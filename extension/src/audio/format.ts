// What the gateway takes from a tab: 16-bit little-endian mono at 16 kHz, in
// binary messages of 100 ms each.
export const TARGET_RATE = 16_000;
export const BLOCK_MS = 100;
export const BLOCK_SAMPLES = (TARGET_RATE * BLOCK_MS) / 1000;
export const BLOCK_BYTES = BLOCK_SAMPLES * 2;

// The audio worklet's processor, as the offscreen page asks for it.
export const PROCESSOR_NAME = "veloro-aba-16k";
