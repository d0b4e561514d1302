// The modifier shown in the page's key hints.
export const MOD_LABEL = navigator.userAgent.includes("Mac") ? "⌘" : "Ctrl";
