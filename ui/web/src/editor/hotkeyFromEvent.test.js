import { expect, test } from "vitest";
import { hotkeyFromEvent } from "./hotkeyFromEvent.js";

const key = (code, mods = {}) => ({ code, ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, ...mods });

test.each([
  ["Ctrl+Alt+1", key("Digit1", { ctrlKey: true, altKey: true }), "CmdOrCtrl+Alt+1"],
  ["⌘+Alt+1", key("Digit1", { metaKey: true, altKey: true }), "CmdOrCtrl+Alt+1"],
  ["Ctrl+⌘+2 names the modifier once", key("Digit2", { ctrlKey: true, metaKey: true }), "CmdOrCtrl+2"],
  ["Ctrl+Shift+K", key("KeyK", { ctrlKey: true, shiftKey: true }), "CmdOrCtrl+Shift+K"],
  ["Shift+F5", key("F5", { shiftKey: true }), "Shift+F5"],
  ["Alt+F12", key("F12", { altKey: true }), "Alt+F12"],
  ["all three modifiers in their order", key("KeyA", { shiftKey: true, altKey: true, ctrlKey: true }), "CmdOrCtrl+Alt+Shift+A"],
  ["K alone", key("KeyK"), null],
  ["Ctrl alone", key("ControlLeft", { ctrlKey: true }), null],
  ["Ctrl with a keypad digit", key("Numpad1", { ctrlKey: true }), null],
  ["Ctrl with an arrow", key("ArrowUp", { ctrlKey: true }), null],
  ["Ctrl+Space", key("Space", { ctrlKey: true }), null],
  ["Ctrl+Enter", key("Enter", { ctrlKey: true }), null],
  ["Alt+F123 is no function key", key("F123", { altKey: true }), null],
])("%s", (_, event, expected) => {
  expect(hotkeyFromEvent(event)).toBe(expected);
});
