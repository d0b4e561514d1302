// The colours a profile can take, the first being a new profile's.
export const PROFILE_COLORS = ["#2563eb", "#16a34a", "#f59e0b", "#dc2626", "#9333ea", "#0891b2", "#64748b"];

// A blank profile for the given adapter, with a fresh random id.
export function newProfile(adapter) {
  return {
    id: crypto.randomUUID(),
    name: "",
    color: PROFILE_COLORS[0],
    adapter,
    ipv4: { mode: "dhcp" },
    dns: { mode: "auto" },
    rules: [],
    autoApply: false,
    hotkey: null,
  };
}
