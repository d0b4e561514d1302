import { expect, test } from "vitest";
import { parseIpv4 } from "./parseIpv4.js";

test.each([
  ["0.0.0.0", 0],
  ["255.255.255.255", 0xffffffff],
  ["192.168.1.10", 0xc0a8010a],
  [" 10.0.0.1 ", 0x0a000001],
  ["010.0.0.1", 0x0a000001],
])("%j reads as %i", (text, value) => {
  expect(parseIpv4(text)).toBe(value);
});

test.each(["", "10.0.0", "10.0.0.0.1", "10.0.0.256", "10.0.0.0001", "10.0.0.-1", "10.0.0.+1", "10.0..1", "a.b.c.d", "10.0.0.1/24", "10.0. 0.1"])(
  "%j is refused",
  (text) => {
    expect(parseIpv4(text)).toBeNull();
  },
);
