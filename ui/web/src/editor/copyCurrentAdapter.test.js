import { expect, test } from "vitest";
import { makeAdapter, makeForm } from "../test/fixtures.js";
import { copyCurrentAdapter, NO_IPV4_TEXT } from "./copyCurrentAdapter.js";

test("copies the first address, the gateway and the IPv4 DNS servers, four at most", () => {
  const adapter = makeAdapter({
    ipv4: ["10.1.2.3/16", "10.9.9.9/8"],
    gateway: "10.1.0.1",
    dns: ["10.1.0.53", "fe80::1", "1.1.1.1", "8.8.8.8", "8.8.4.4", "9.9.9.9"],
  });
  const { form } = copyCurrentAdapter(makeForm(), [makeAdapter({ name: "wlan0" }), adapter]);
  expect(form.addressText).toBe("10.1.2.3/16");
  expect(form.profile.ipv4).toEqual({ mode: "static", address: "10.1.2.3", prefix: 16, gateway: "10.1.0.1" });
  expect(form.dnsText).toBe("10.1.0.53, 1.1.1.1, 8.8.8.8, 8.8.4.4");
  expect(form.profile.dns).toEqual({ mode: "manual", servers: ["10.1.0.53", "1.1.1.1", "8.8.8.8", "8.8.4.4"] });
});

test("an adapter with IPv6 DNS servers only gives manual DNS without servers", () => {
  const { form } = copyCurrentAdapter(makeForm(), [makeAdapter({ dns: ["fe80::1"] })]);
  expect(form.profile.dns).toEqual({ mode: "manual", servers: [] });
});

test("an adapter without DNS servers leaves the DNS as it was", () => {
  const { form } = copyCurrentAdapter(makeForm(), [makeAdapter({ dns: [] })]);
  expect(form.profile.dns).toEqual({ mode: "auto" });
});

test("an adapter without gateway keeps the gateway of a static form", () => {
  const start = makeForm({ ipv4: { mode: "static", address: "10.0.0.5", prefix: 24, gateway: "10.0.0.1" } });
  const { form } = copyCurrentAdapter(start, [makeAdapter({ ipv4: ["10.0.0.7/24"], gateway: null })]);
  expect(form.profile.ipv4).toEqual({ mode: "static", address: "10.0.0.7", prefix: 24, gateway: "10.0.0.1" });
});

test.each([
  ["not listed", [makeAdapter({ name: "wlan0" })]],
  ["without an IPv4 address", [makeAdapter({ ipv4: [] })]],
])("an adapter %s gives the error and no form", (_, adapters) => {
  expect(copyCurrentAdapter(makeForm(), adapters)).toEqual({ error: NO_IPV4_TEXT });
});
