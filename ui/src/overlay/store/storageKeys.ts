// The overlay's own keys in the local storage that every page shares.
export const PREFS_KEY = "veloro_overlay_prefs";
export const COMPLIANCE_ON_KEY = "veloro_compliance_on";
export const COMPLIANCE_TS_KEY = "veloro_compliance_ts";
