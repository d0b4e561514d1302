import { expect, test } from "vitest";
import { parseCidr } from "./parseCidr.js";

test.each([
  ["10.0.0.5", { address: "10.0.0.5", prefix: 24 }],
  ["10.0.0.5/16", { address: "10.0.0.5", prefix: 16 }],
  [" 10.0.0.5 / 8 ", { address: "10.0.0.5", prefix: 8 }],
  ["10.0.0.5/32/extra", { address: "10.0.0.5", prefix: 32 }],
  ["10.0.0.5/1", { address: "10.0.0.5", prefix: 1 }],
])("%j reads as %j", (text, expected) => {
  expect(parseCidr(text)).toEqual(expected);
});

test.each(["10.0.0.5/33", "10.0.0.5/0", "10.0.0.5/", "10.0.0.5/x", "10.0.0.5/2.5", "10.0.0/24", "", "/24"])(
  "%j is refused",
  (text) => {
    expect(parseCidr(text)).toBeNull();
  },
);
