import { parseIpv4 } from "./parseIpv4.js";

// Whether a DNS server text looks like an address: IPv4, or hexadecimal digits
// and colons with at least one colon (a loose IPv6 check; the back end reads
// it strictly when the profile is saved). A zone suffix does not pass.
export function isIpAddress(text) {
  if (parseIpv4(text) !== null) return true;
  const trimmed = String(text ?? "").trim();
  return /^[0-9a-f:]+$/i.test(trimmed) && trimmed.includes(":");
}
