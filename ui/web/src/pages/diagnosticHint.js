// The verdict on a run with a failed check, from the first failed check.
export function diagnosticHint(checks) {
  const failed = checks.find((c) => !c.ok);
  const is = (prefix) => failed.name.startsWith(prefix);
  if (is("Ping") && failed.detail?.includes("No route to host") && checks.some((c) => c.ok && c.name.startsWith("TCP"))) {
    return "macOS bloquea el acceso a tu red local: activa Brivola en Ajustes del Sistema › Privacidad y seguridad › Red local.";
  }
  if (is("Ping")) return "La puerta de enlace no responde: revisa cable/Wi-Fi o la IP estática del perfil.";
  if (is("TCP")) return "Hay red local pero no salida a Internet: revisa la puerta de enlace o un proxy/firewall.";
  if (is("DNS")) return "Internet funciona pero el DNS no resuelve: prueba un DNS manual (1.1.1.1).";
  return `Fallo en ${failed.name}`;
}
