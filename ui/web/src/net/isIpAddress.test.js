import { expect, test } from "vitest";
import { isIpAddress } from "./isIpAddress.js";

test.each([
  ["1.1.1.1", true],
  [" 8.8.8.8 ", true],
  ["::1", true],
  ["2606:4700:4700::1111", true],
  ["FE80::ABCD", true],
  ["fe80::1%en0", false],
  ["abcd", false],
  ["dns.google", false],
  ["1.1.1", false],
  ["", false],
])("%j gives %s", (text, expected) => {
  expect(isIpAddress(text)).toBe(expected);
});
