import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { expect, test } from "vitest";
import { deferred, installFakeBridge } from "../test/fakeBridge.js";
import { makeAdapter } from "../test/fixtures.js";
import { DiagnosticsView } from "./DiagnosticsView.jsx";

const run = () => screen.getByRole("button", { name: /Ejecutar/ }).closest("button");
const rows = () => [...document.querySelectorAll(".checks li")].map((li) => li.textContent);
const verdict = () => document.querySelector(".verdict");
// The check marks as screen readers name them.
const marks = () => screen.queryAllByRole("img").map((m) => m.getAttribute("aria-label"));

test.each([
  ["the first adapter that is up with a gateway", [makeAdapter({ up: false, gateway: "10.0.0.1" }), makeAdapter({ gateway: "" }), makeAdapter({ gateway: "192.168.1.1" }), makeAdapter({ gateway: "172.16.0.1" })], "192.168.1.1"],
  ["none without such an adapter", [makeAdapter({ gateway: null }), makeAdapter({ up: false })], null],
  ["none without adapters", [], null],
])("the diagnosis asks for %s", async (_, adapters, gateway) => {
  const bridge = installFakeBridge({ run_diagnostics: [] });
  render(<DiagnosticsView adapters={adapters} />);
  await userEvent.setup().click(run());
  expect(bridge.calls("run_diagnostics")).toEqual([{ gateway }]);
});

test("a run shows its checks in order with one verdict; Ejecutar waits for it", async () => {
  const reply = deferred();
  installFakeBridge({ run_diagnostics: () => reply.promise });
  render(<DiagnosticsView adapters={[makeAdapter()]} />);
  expect(verdict()).toBeNull();
  const user = userEvent.setup();
  await user.click(run());
  // The spinner stands in for the text; the button keeps its name.
  expect(screen.getByRole("button", { name: "Ejecutar" }).disabled).toBe(true);
  expect(screen.getByRole("button").textContent).toBe("");
  expect(document.querySelector("button .spinner")).toBeTruthy();
  await act(async () =>
    reply.resolve([
      { name: "Ping 192.168.1.1", ok: true, ms: 2, detail: "responde" },
      { name: "HTTPS example.com", ok: true, ms: null, detail: "200" },
    ]),
  );
  expect(run().disabled).toBe(false);
  expect(verdict().textContent).toBe("Todo en orden");
  expect(verdict().className).toBe("verdict ok");
  expect(rows()).toEqual(["✓Ping 192.168.1.1 — responde2 ms", "✓HTTPS example.com — 200"]);
  expect(marks()).toEqual(["Correcto", "Correcto"]);
});

test("a failed check gives the hint; a failed run keeps the previous checks", async () => {
  const bridge = installFakeBridge({
    run_diagnostics: [
      { name: "TCP 1.1.1.1:443", ok: true, ms: 12, detail: "conectado" },
      { name: "DNS example.com", ok: false, ms: 2001, detail: "<b>sin respuesta</b>" },
    ],
  });
  render(<DiagnosticsView adapters={[]} />);
  const user = userEvent.setup();
  await user.click(run());
  expect(verdict().className).toBe("verdict bad");
  expect(verdict().textContent).toBe("Internet funciona pero el DNS no resuelve: prueba un DNS manual (1.1.1.1).");
  expect(rows()).toEqual(["✓TCP 1.1.1.1:443 — conectado12 ms", "✕DNS example.com — <b>sin respuesta</b>2001 ms"]);
  expect(document.querySelector(".checks b")).toBeNull();
  expect(marks()).toEqual(["Correcto", "Error"]);

  bridge.handlers.run_diagnostics = () => {
    throw "tarea cancelada";
  };
  await user.click(run());
  expect(rows()).toHaveLength(2);
  expect(run().disabled).toBe(false);
  expect(document.querySelector(".toast")).toBeNull();
});
