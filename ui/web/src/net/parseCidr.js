import { parseIpv4 } from "./parseIpv4.js";

// Reads "address/prefix" (the prefix 24 when left out) into {address, prefix};
// null when the address is not IPv4 or the prefix is not a whole number from
// 1 to 32. Pieces after a second "/" are ignored.
export function parseCidr(text) {
  const [addressPiece, prefixPiece] = String(text ?? "").trim().split("/");
  if (parseIpv4(addressPiece) === null) return null;
  const address = addressPiece.trim();
  if (prefixPiece === undefined) return { address, prefix: 24 };
  const digits = prefixPiece.trim();
  if (!/^[0-9]+$/.test(digits)) return null;
  const prefix = Number(digits);
  if (prefix < 1 || prefix > 32) return null;
  return { address, prefix };
}
