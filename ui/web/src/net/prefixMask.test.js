import { expect, test } from "vitest";
import { prefixMask } from "./prefixMask.js";

test.each([
  [0, 0],
  [1, 0x80000000],
  [16, 0xffff0000],
  [24, 0xffffff00],
  [31, 0xfffffffe],
  [32, 0xffffffff],
])("prefix %i gives the mask %i", (prefix, mask) => {
  expect(prefixMask(prefix)).toBe(mask);
});
