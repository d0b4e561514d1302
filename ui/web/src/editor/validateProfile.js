import { isIpAddress } from "../net/isIpAddress.js";
import { parseIpv4 } from "../net/parseIpv4.js";
import { prefixMask } from "../net/prefixMask.js";

// The editor's own checks of a profile: field key to message, empty when the
// profile may be sent. The back end checks again when it saves.
export function validateProfile(profile) {
  const errors = {};
  if (!profile.name.trim()) errors.name = "Ponle un nombre";
  if (!profile.adapter) errors.adapter = "Elige un adaptador";
  if (profile.ipv4.mode === "static") {
    const { address, prefix, gateway } = profile.ipv4;
    const ip = parseIpv4(address);
    if (ip === null) errors.address = "IP no válida";
    const gatewayError = checkGateway(ip, prefix, gateway);
    if (gatewayError) errors.gateway = gatewayError;
  }
  if (profile.dns.mode === "manual") {
    const { servers } = profile.dns;
    if (servers.length === 0) errors.dns = "Añade al menos un servidor";
    else if (!servers.every(isIpAddress)) errors.dns = "Algún DNS no es una IP";
    else if (servers.length > 4) errors.dns = "Máximo 4";
  }
  return errors;
}

// A static profile may leave the gateway out.
function checkGateway(ip, prefix, gateway) {
  if (!gateway) return null;
  const router = parseIpv4(gateway);
  if (router === null) return "Puerta de enlace no válida";
  if (ip === null) return null;
  const mask = prefixMask(prefix);
  if ((router & mask) !== (ip & mask)) return "Fuera de la subred";
  if (router === ip) return "No puede ser la propia IP";
  return null;
}
