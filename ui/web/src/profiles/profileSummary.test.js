import { expect, test } from "vitest";
import { makeProfile } from "../test/fixtures.js";
import { profileSummary } from "./profileSummary.js";

test.each([
  [{}, "DHCP · DNS auto"],
  [
    { ipv4: { mode: "static", address: "10.0.0.5", prefix: 16, gateway: null }, dns: { mode: "manual", servers: ["1.1.1.1", "::1"] } },
    "10.0.0.5/16 · 1.1.1.1, ::1",
  ],
  [{ dns: { mode: "manual", servers: [] } }, "DHCP · "],
])("%j reads %j", (fields, summary) => {
  expect(profileSummary(makeProfile(fields))).toBe(summary);
});
