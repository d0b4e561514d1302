// The network mask of a prefix length as an unsigned 32-bit number.
export function prefixMask(prefix) {
  if (prefix <= 0) return 0;
  if (prefix >= 32) return 0xffffffff;
  return (0xffffffff << (32 - prefix)) >>> 0;
}
