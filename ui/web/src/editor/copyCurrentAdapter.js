import { applyAddressText } from "./applyAddressText.js";
import { applyDnsText } from "./applyDnsText.js";

export const NO_IPV4_TEXT = "El adaptador no tiene IPv4 ahora mismo";

// Fills the form from the live state of the profile's adapter: its first
// address, its gateway and up to four IPv4 DNS servers. Gives {form}, or
// {error} when the adapter is not listed or has no IPv4 address.
export function copyCurrentAdapter(form, adapters) {
  const adapter = adapters.find((a) => a.name === form.profile.adapter);
  if (!adapter || adapter.ipv4.length === 0) return { error: NO_IPV4_TEXT };
  let next = applyAddressText(form, adapter.ipv4[0], adapter.gateway);
  if (adapter.dns.length > 0) {
    const servers = adapter.dns.filter((s) => !s.includes(":")).slice(0, 4);
    next = applyDnsText(next, servers.join(", "));
  }
  return { form: next };
}
