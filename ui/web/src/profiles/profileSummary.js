// One line on a profile's IPv4 and DNS settings, such as
// "10.0.0.5/24 · 1.1.1.1, 8.8.8.8" or "DHCP · DNS auto".
export function profileSummary(profile) {
  const { ipv4, dns } = profile;
  const address = ipv4.mode === "dhcp" ? "DHCP" : `${ipv4.address}/${ipv4.prefix}`;
  const servers = dns.mode === "auto" ? "DNS auto" : dns.servers.join(", ");
  return `${address} · ${servers}`;
}
