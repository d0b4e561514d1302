import { expect, test } from "vitest";
import { makeProfile } from "../test/fixtures.js";
import { validateProfile } from "./validateProfile.js";

const staticIpv4 = (address, prefix, gateway) => ({ ipv4: { mode: "static", address, prefix, gateway } });
const manualDns = (...servers) => ({ dns: { mode: "manual", servers } });

test("a DHCP profile with automatic DNS, and a static one without gateway, are valid", () => {
  expect(validateProfile(makeProfile())).toEqual({});
  expect(validateProfile(makeProfile(staticIpv4("10.0.0.5", 24, null)))).toEqual({});
});

test.each([
  ["blank name", { name: "  " }, { name: "Ponle un nombre" }],
  ["empty adapter", { adapter: "" }, { adapter: "Elige un adaptador" }],
  ["short address", staticIpv4("10.0.0", 24, null), { address: "IP no válida" }],
  ["bad gateway", staticIpv4("10.0.0.5", 24, "10.0.0.256"), { gateway: "Puerta de enlace no válida" }],
  ["bad address and bad gateway", staticIpv4("x", 24, "y"), { address: "IP no válida", gateway: "Puerta de enlace no válida" }],
  ["gateway outside /24", staticIpv4("10.0.0.5", 24, "10.0.1.1"), { gateway: "Fuera de la subred" }],
  ["gateway is the address", staticIpv4("10.0.0.5", 24, "10.0.0.5"), { gateway: "No puede ser la propia IP" }],
  ["gateway is the address, with a leading zero", staticIpv4("10.0.0.5", 24, "10.0.0.05"), { gateway: "No puede ser la propia IP" }],
  ["no servers", manualDns(), { dns: "Añade al menos un servidor" }],
  ["a name for a server", manualDns("1.1.1.1", "dns.google"), { dns: "Algún DNS no es una IP" }],
  ["five servers", manualDns("1.1.1.1", "1.0.0.1", "8.8.8.8", "8.8.4.4", "9.9.9.9"), { dns: "Máximo 4" }],
  ["five servers, one not an address", manualDns("1.1.1.1", "1.0.0.1", "8.8.8.8", "8.8.4.4", "x"), { dns: "Algún DNS no es una IP" }],
])("%s", (_, fields, errors) => {
  expect(validateProfile(makeProfile(fields))).toEqual(errors);
});

test.each([
  ["10.0.1.1 under /16", staticIpv4("10.0.0.5", 16, "10.0.1.1")],
  ["any gateway under /0", staticIpv4("10.0.0.5", 0, "192.168.1.1")],
  ["the gateway at the top of /1", staticIpv4("200.0.0.1", 1, "255.255.255.254")],
  ["IPv6 and IPv4 servers", manualDns("::1", "2606:4700:4700::1111", "1.1.1.1")],
])("valid: %s", (_, fields) => {
  expect(validateProfile(makeProfile(fields))).toEqual({});
});
