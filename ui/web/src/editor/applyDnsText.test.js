import { expect, test } from "vitest";
import { makeForm } from "../test/fixtures.js";
import { applyDnsText } from "./applyDnsText.js";

test.each([
  ["1.1.1.1;  8.8.8.8,9.9.9.9,,", ["1.1.1.1", "8.8.8.8", "9.9.9.9"]],
  [" 1.1.1.1\n::1 ", ["1.1.1.1", "::1"]],
  ["", []],
  [" ,; ", []],
])("%j gives the servers %j", (text, servers) => {
  const form = applyDnsText(makeForm(), text);
  expect(form.dnsText).toBe(text);
  expect(form.profile.dns).toEqual({ mode: "manual", servers });
});
