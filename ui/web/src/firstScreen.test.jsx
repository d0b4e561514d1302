import { act, cleanup, screen, waitFor } from "@testing-library/react";
import { hydrateRoot } from "react-dom/client";
import { afterEach, expect, test, vi } from "vitest";
import { firstScreenHtml } from "./firstScreen.jsx";
import { Root } from "./Root.jsx";
import { installFakeBridge } from "./test/fakeBridge.js";
import { makeProfile, makeStatus } from "./test/fixtures.js";

let root;
afterEach(() => {
  act(() => root?.unmount());
  root = undefined;
  document.body.innerHTML = "";
  cleanup();
});

test("the first screen is the frame with a blank list: rail, top bar, never the empty state", () => {
  const container = document.createElement("div");
  container.innerHTML = firstScreenHtml();
  expect(container.querySelector('nav[aria-label="Secciones"]').querySelectorAll("button")).toHaveLength(4);
  expect(container.querySelector(".topbar").textContent).toBe("Sin Wi-Fi+ Nuevo perfil Ctrl N");
  expect(container.querySelector(".plist").children).toHaveLength(0);
  expect(container.querySelector(".detail").children).toHaveLength(0);
  expect(container.textContent).not.toMatch(/Crea tu primer perfil/);
});

test("the page hydrates the first screen without a mismatch, then loads and behaves as a page rendered afresh", async () => {
  const casa = makeProfile({ name: "Casa" });
  const bridge = installFakeBridge({ list_profiles: [casa], list_adapters: [], get_status: makeStatus() });
  const container = document.createElement("div");
  container.id = "root";
  container.innerHTML = firstScreenHtml();
  document.body.append(container);
  const rail = container.querySelector("nav");
  const errors = vi.spyOn(console, "error").mockImplementation(() => {});
  const recoverable = vi.fn();
  await act(async () => {
    root = hydrateRoot(container, <Root />, { onRecoverableError: recoverable });
  });
  await waitFor(() => expect(bridge.listening()).toHaveLength(5));
  expect(recoverable).not.toHaveBeenCalled();
  expect(errors).not.toHaveBeenCalled();
  errors.mockRestore();
  // Hydrated, not replaced: the server's nodes are the page's own.
  expect(container.querySelector("nav")).toBe(rail);
  expect(container.querySelectorAll(".prow")).toHaveLength(1);
  expect(screen.getByText(/Selecciona un perfil/)).toBeTruthy();
  await act(async () => screen.getByRole("button", { name: "Ajustes" }).click());
  expect(screen.getByRole("button", { name: "Ajustes" }).getAttribute("aria-current")).toBe("page");
});
