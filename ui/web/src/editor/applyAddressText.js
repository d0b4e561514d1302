import { parseCidr } from "../net/parseCidr.js";

// The editor's form after the address field reads `text`: the profile becomes
// static with the address and prefix typed (prefix 24 when none can be read),
// keeping the gateway it has unless `gateway` gives one.
export function applyAddressText(form, text, gateway = null) {
  const parsed = parseCidr(text) ?? { address: text.split("/")[0], prefix: 24 };
  const current = form.profile.ipv4;
  const router = gateway ?? (current.mode === "static" ? (current.gateway ?? null) : null);
  const ipv4 = { mode: "static", address: parsed.address, prefix: parsed.prefix, gateway: router };
  return { ...form, addressText: text, profile: { ...form.profile, ipv4 } };
}
