// Records as the back end sends them, for the page's tests.
let counter = 0;

export function makeProfile(fields = {}) {
  counter += 1;
  return {
    id: `00000000-0000-4000-8000-${String(counter).padStart(12, "0")}`,
    name: `Perfil ${counter}`,
    color: "#2563eb",
    adapter: "eth0",
    ipv4: { mode: "dhcp" },
    dns: { mode: "auto" },
    rules: [],
    autoApply: false,
    hotkey: null,
    ...fields,
  };
}

export function makeAdapter(fields = {}) {
  return {
    name: "eth0",
    displayName: "eth0",
    mac: "52:54:00:12:34:56",
    kind: "ethernet",
    up: true,
    ipv4: ["192.168.1.20/24"],
    gateway: "192.168.1.1",
    dns: ["192.168.1.1"],
    ...fields,
  };
}

export function makeStatus(fields = {}) {
  return {
    ssid: null,
    settings: { autoswitch: true, notify: true, startMinimized: true, activeProfile: null },
    platform: "linux",
    ...fields,
  };
}

// An editor form around a profile, as ProfileEditor keeps it.
export function makeForm(profileFields = {}, texts = {}) {
  return { profile: makeProfile(profileFields), addressText: "", dnsText: "", ...texts };
}
