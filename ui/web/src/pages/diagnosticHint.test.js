import { expect, test } from "vitest";
import { diagnosticHint } from "./diagnosticHint.js";

const check = (name, ok, detail = "") => ({ name, ok, ms: ok ? 3 : null, detail });
const pingNoRoute = check("Ping 192.168.1.1", false, "No route to host");
const tcpOk = check("TCP 1.1.1.1:443", true);
const tcpFailed = check("TCP 1.1.1.1:443", false, "timeout");
const dnsFailed = check("DNS example.com", false, "no resolvió");
const httpsFailed = check("HTTPS example.com", false, "timeout");

const LOCAL_NETWORK = "macOS bloquea el acceso a tu red local: activa Brivola en Ajustes del Sistema › Privacidad y seguridad › Red local.";
const GATEWAY = "La puerta de enlace no responde: revisa cable/Wi-Fi o la IP estática del perfil.";
const INTERNET = "Hay red local pero no salida a Internet: revisa la puerta de enlace o un proxy/firewall.";
const DNS = "Internet funciona pero el DNS no resuelve: prueba un DNS manual (1.1.1.1).";

test.each([
  ["ping with no route while TCP got through", [pingNoRoute, tcpOk, check("DNS x", true)], LOCAL_NETWORK],
  ["ping with no route and TCP failed too", [pingNoRoute, tcpFailed], GATEWAY],
  ["ping with no route and no TCP check", [pingNoRoute], GATEWAY],
  ["ping timed out while TCP got through", [check("Ping 10.0.0.1", false, "timeout"), tcpOk], GATEWAY],
  ["the route text compared by case", [check("Ping 10.0.0.1", false, "no route to host"), tcpOk], GATEWAY],
  ["the route text inside a longer detail", [check("Ping 10.0.0.1", false, "ping: sendmsg: No route to host (1)"), tcpOk], LOCAL_NETWORK],
  ["TCP failed first", [check("Ping 10.0.0.1", true), tcpFailed, dnsFailed], INTERNET],
  ["DNS failed", [check("Ping 10.0.0.1", true), tcpOk, dnsFailed], DNS],
  ["the first failure in list order decides", [tcpOk, dnsFailed, pingNoRoute], DNS],
  ["only HTTPS failed", [tcpOk, check("DNS x", true), httpsFailed], "Fallo en HTTPS example.com"],
  ["names compared by case", [check("ping 10.0.0.1", false, "No route to host"), tcpOk], "Fallo en ping 10.0.0.1"],
])("%s", (_, checks, hint) => {
  expect(diagnosticHint(checks)).toBe(hint);
});
