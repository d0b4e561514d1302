// The modifier shown in the page's key hints. Rendered ahead of time, where
// there is no browser, the first screen names this platform's (Ctrl).
export const MOD_LABEL = globalThis.navigator?.userAgent?.includes("Mac") ? "⌘" : "Ctrl";
