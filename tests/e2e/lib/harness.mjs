// The pieces an end-to-end test of the real host needs, each in the module
// named after it: a private X server, the pages of the test on the
// development port, the host process, questions to the X server about its
// windows, and a private sound server.
export { waitFor } from "./processes.mjs";
export { startXvfb } from "./xserver.mjs";
export { compositorRuns, startCompositor } from "./compositor.mjs";
export { DEV_PORT, startPageServer } from "./pageServer.mjs";
export { launch, startHost } from "./host.mjs";
export {
  ICON_SIZES, closeLikeUser, hostWindows, inputShape, inputShapeHolds, isMapped, screenPixels, settleKeyboard, visibleShape,
  windowGeometry, windowIconSizes, xdotool,
} from "./xwindows.mjs";
export { startPulse } from "./pulse.mjs";
export { saveScreen, saveWindow } from "./screenshots.mjs";
