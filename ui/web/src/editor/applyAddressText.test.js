import { expect, test } from "vitest";
import { makeForm } from "../test/fixtures.js";
import { applyAddressText } from "./applyAddressText.js";

test.each([
  ["10.0.0.5", "10.0.0.5", 24],
  ["10.0.0.5/16", "10.0.0.5", 16],
  ["10.0.0.5/33", "10.0.0.5", 24],
  ["10.0.0/24", "10.0.0", 24],
  ["10.0.0.", "10.0.0.", 24],
  ["", "", 24],
])("the text %j stores the address %j with the prefix %i", (text, address, prefix) => {
  const form = applyAddressText(makeForm(), text);
  expect(form.addressText).toBe(text);
  expect(form.profile.ipv4).toEqual({ mode: "static", address, prefix, gateway: null });
});

test("a static form keeps its gateway unless one is given", () => {
  const form = makeForm({ ipv4: { mode: "static", address: "10.0.0.5", prefix: 24, gateway: "10.0.0.1" } });
  expect(applyAddressText(form, "10.0.0.9/24").profile.ipv4.gateway).toBe("10.0.0.1");
  expect(applyAddressText(form, "10.0.0.9/24", null).profile.ipv4.gateway).toBe("10.0.0.1");
  expect(applyAddressText(form, "10.0.0.9/24", "10.0.0.254").profile.ipv4.gateway).toBe("10.0.0.254");
});

test("the profile's other fields and the DNS text are left alone", () => {
  const form = makeForm({ name: "Casa" }, { dnsText: "1.1.1.1" });
  const next = applyAddressText(form, "10.0.0.5");
  expect(next.profile.name).toBe("Casa");
  expect(next.dnsText).toBe("1.1.1.1");
  expect(form.profile.ipv4).toEqual({ mode: "dhcp" });
});
