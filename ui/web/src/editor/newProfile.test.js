import { expect, test } from "vitest";
import { newProfile, PROFILE_COLORS } from "./newProfile.js";

test("a new profile is blank, DHCP with automatic DNS, on the given adapter, in the first colour", () => {
  const profile = newProfile("eth0");
  expect(Object.keys(profile)).toEqual(["id", "name", "color", "adapter", "ipv4", "dns", "rules", "autoApply", "hotkey"]);
  expect(profile).toMatchObject({
    name: "",
    color: PROFILE_COLORS[0],
    adapter: "eth0",
    ipv4: { mode: "dhcp" },
    dns: { mode: "auto" },
    rules: [],
    autoApply: false,
    hotkey: null,
  });
});

test("every new profile has its own lower-case version-4 UUID", () => {
  const a = newProfile("").id;
  const b = newProfile("").id;
  expect(a).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  expect(a).not.toBe(b);
});
