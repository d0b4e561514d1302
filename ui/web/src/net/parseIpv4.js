// Reads dotted IPv4 text as the unsigned 32-bit number it names, first octet
// highest; null when it is not four numbers of up to 255. Unlike the back
// end's reader this one allows leading zeros, so "010" is 10.
export function parseIpv4(text) {
  const parts = String(text ?? "").trim().split(".");
  if (parts.length !== 4) return null;
  let value = 0;
  for (const part of parts) {
    if (!/^[0-9]{1,3}$/.test(part) || Number(part) > 255) return null;
    value = value * 256 + Number(part);
  }
  return value;
}
