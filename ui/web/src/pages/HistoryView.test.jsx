import { act, render, screen } from "@testing-library/react";
import { expect, test } from "vitest";
import { installFakeBridge } from "../test/fakeBridge.js";
import { formatAt, HistoryView, TRIGGER_LABELS } from "./HistoryView.jsx";

const entry = (fields) => ({
  at: "2024-05-01T08:30:00Z",
  profileId: "00000000-0000-4000-8000-000000000001",
  profileName: "Casa",
  ssid: "Hogar",
  ok: true,
  message: null,
  trigger: "manual",
  ...fields,
});

async function show(reply) {
  const bridge = installFakeBridge({ get_history: reply });
  render(<HistoryView />);
  await act(async () => {});
  return bridge;
}

const cells = () => [...document.querySelectorAll("tbody tr")].map((tr) => [...tr.cells].map((td) => td.textContent));

test("each entry is a row in the reply's order: date, profile, Wi-Fi, origin and result", async () => {
  const bridge = await show([
    entry({ trigger: "auto", ok: false, message: "networksetup falló", ssid: null, profileName: "<i>Oficina</i>" }),
    entry({ trigger: "tray", message: "aplicado" }),
    entry({ trigger: "hotkey" }),
    entry({ trigger: "manual" }),
    entry({ trigger: "script" }),
    entry({ trigger: "constructor" }),
  ]);
  expect(bridge.commands()).toEqual(["get_history"]);
  expect([...document.querySelectorAll("th")].map((th) => th.textContent)).toEqual(["Fecha", "Perfil", "Wi-Fi", "Origen", "Resultado"]);
  const date = formatAt("2024-05-01T08:30:00Z");
  expect(cells()).toEqual([
    [date, "<i>Oficina</i>", "—", "Automático", "Error"],
    [date, "Casa", "Hogar", "Bandeja", "Correcto"],
    [date, "Casa", "Hogar", "Atajo", "Correcto"],
    [date, "Casa", "Hogar", "Ventana", "Correcto"],
    [date, "Casa", "Hogar", "script", "Correcto"],
    [date, "Casa", "Hogar", "constructor", "Correcto"],
  ]);
  const results = [...document.querySelectorAll("tbody td:last-child")];
  expect(results[0].className).toBe("bad");
  expect(results[0].title).toBe("networksetup falló");
  expect(results[1].className).toBe("ok");
  expect(results[1].title).toBe("aplicado");
  expect(results[2].hasAttribute("title")).toBe(false);
  expect(document.querySelector("tbody td").className).toBe("mono");
});

test.each([
  ["no entries", []],
  ["a failed load", () => {
    throw "no se pudo leer history.json";
  }],
])("with %s the page says so", async (_, reply) => {
  await show(reply);
  expect(screen.getByRole("heading", { name: "Historial" })).toBeTruthy();
  expect(screen.getByText("Aún no has cambiado de perfil.")).toBeTruthy();
  expect(document.querySelector("table")).toBeNull();
});

test("dates use the short date and time of the default language; unreadable ones show as recorded", () => {
  const expected = new Intl.DateTimeFormat(undefined, { dateStyle: "short", timeStyle: "short" }).format(new Date("2024-05-01T10:30:00+02:00"));
  expect(formatAt("2024-05-01T10:30:00+02:00")).toBe(expected);
  expect(formatAt("2016-12-31T23:59:60Z")).toBe("2016-12-31T23:59:60Z");
  expect(TRIGGER_LABELS).toMatchObject({ manual: "Ventana", tray: "Bandeja", hotkey: "Atajo", auto: "Automático" });
});
