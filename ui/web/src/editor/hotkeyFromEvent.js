// The accelerator text of a key press, such as "CmdOrCtrl+Alt+1", read from
// the physical key so that the keyboard layout does not matter; null unless a
// modifier is held with a main-row digit, a letter or a function key.
export function hotkeyFromEvent(event) {
  const parts = [];
  if (event.ctrlKey || event.metaKey) parts.push("CmdOrCtrl");
  if (event.altKey) parts.push("Alt");
  if (event.shiftKey) parts.push("Shift");
  const match = /^(?:Digit([0-9])|Key([A-Z])|(F[0-9]{1,2}))$/.exec(event.code ?? "");
  if (!match || parts.length === 0) return null;
  parts.push(match[1] ?? match[2] ?? match[3]);
  return parts.join("+");
}
