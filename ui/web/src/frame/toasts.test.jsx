import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, expect, test, vi } from "vitest";
import { Toasts, useToasts } from "./toasts.jsx";

let push;
function Host() {
  const toasts = useToasts();
  push = toasts.push;
  return <Toasts items={toasts.items} />;
}

const shown = () => [...document.querySelectorAll(".toast")].map((t) => `${t.className.replace("toast ", "")}:${t.textContent}`);

beforeEach(() => {
  vi.useFakeTimers();
  render(<Host />);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

test("toasts show oldest first in a polite live region, with their kind, 'ok' by default", () => {
  act(() => {
    push("uno");
    push("dos", "warn");
    push("tres", "error");
  });
  expect(shown()).toEqual(["ok:uno", "warn:dos", "error:tres"]);
  expect(screen.getByRole("status").getAttribute("aria-live")).toBe("polite");
});

test("a fifth toast pushes out the oldest", () => {
  act(() => ["1", "2", "3", "4", "5"].forEach((t) => push(t)));
  expect(shown()).toEqual(["ok:2", "ok:3", "ok:4", "ok:5"]);
});

test("errors stay 7 seconds and the others 3, each from its own creation", () => {
  act(() => push("fallo", "error"));
  act(() => vi.advanceTimersByTime(1000));
  act(() => {
    push("hecho");
    push("ojo", "warn");
  });
  act(() => vi.advanceTimersByTime(2999));
  expect(shown()).toEqual(["error:fallo", "ok:hecho", "warn:ojo"]);
  act(() => vi.advanceTimersByTime(1));
  expect(shown()).toEqual(["error:fallo"]);
  act(() => vi.advanceTimersByTime(2999));
  expect(shown()).toEqual(["error:fallo"]);
  act(() => vi.advanceTimersByTime(1));
  expect(shown()).toEqual([]);
});
