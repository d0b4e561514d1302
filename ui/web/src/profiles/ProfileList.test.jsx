import { fireEvent, render, screen, within } from "@testing-library/react";
import { expect, test, vi } from "vitest";
import { makeAdapter, makeProfile } from "../test/fixtures.js";
import { EmptyState } from "./EmptyState.jsx";
import { ProfileDetail } from "./ProfileDetail.jsx";
import { ProfileList } from "./ProfileList.jsx";

function renderList(profiles, props = {}) {
  const callbacks = { onSelect: vi.fn(), onApply: vi.fn(), onEdit: vi.fn(), onReorder: vi.fn() };
  render(<ProfileList profiles={profiles} active={null} applying={null} selected={null} {...callbacks} {...props} />);
  return callbacks;
}

// A row holds its option (what describes the profile) and, beside it, its buttons.
const rows = () => [...document.querySelectorAll(".prow")];
const options = () => screen.getAllByRole("option");

test("rows show position, name, badges, adapter with summary and the shortcut", () => {
  const a = makeProfile({ name: "Casa", color: null, rules: [{ kind: "wifiSsid", ssid: "Hogar" }], hotkey: "CmdOrCtrl+Alt+1" });
  const b = makeProfile({ name: "Oficina", adapter: "wlan0" });
  renderList([a, b], { active: b.id, selected: a.id });
  const [rowA, rowB] = rows();
  const [optionA] = options();

  expect(within(rowA).getByTitle("Pulsa 1 para aplicar").textContent).toBe("1");
  expect(within(rowA).getByTitle("Tiene reglas Wi-Fi").textContent).toBe("auto");
  expect(within(rowA).getByText("eth0 · DHCP · DNS auto")).toBeTruthy();
  expect(rowA.querySelector("kbd").textContent).toBe("Ctrl+Alt+1");
  expect(optionA.getAttribute("aria-selected")).toBe("true");
  expect(rowA.style.getPropertyValue("--accent")).toBe("var(--brand)");
  expect(within(rowA).queryByText("activo")).toBeNull();
  expect(within(rowA).getByRole("button", { name: "Aplicar Casa" }).textContent).toBe("Aplicar");

  expect(rowB.className).toContain("active");
  expect(within(rowB).getByText("activo")).toBeTruthy();
  expect(within(rowB).getByRole("button", { name: "Reaplicar Oficina" }).textContent).toBe("Reaplicar");
  expect(rowB.style.getPropertyValue("--accent")).toBe("#2563eb");
  expect(rowB.querySelector("kbd")).toBeNull();
});

test("screen readers get each option by the profile's name and state, and the buttons beside it", () => {
  const casa = makeProfile({ name: "Casa", rules: [{ kind: "wifiSsid", ssid: "Hogar" }], hotkey: "CmdOrCtrl+Alt+1" });
  const oficina = makeProfile({
    name: "Oficina",
    ipv4: { mode: "static", address: "10.0.0.5", prefix: 24, gateway: "10.0.0.1" },
    dns: { mode: "manual", servers: ["1.1.1.1", "8.8.8.8"] },
  });
  renderList([casa, oficina], { active: oficina.id });
  const list = screen.getByRole("listbox", { name: "Perfiles" });
  // What an option holds is presentation to the web view: no control may sit there.
  expect(within(list).getAllByRole("option").map((o) => o.querySelector("button, input, a"))).toEqual([null, null]);
  expect(within(list).getByRole("option", { name: "Casa", description: "eth0 · DHCP · DNS auto" })).toBeTruthy();
  const active = within(list).getByRole("option", { name: "Oficina, activo", description: "eth0 · 10.0.0.5/24 · 1.1.1.1, 8.8.8.8" });
  expect(active.getAttribute("aria-keyshortcuts")).toBe("2");
  expect(within(list).getAllByRole("option").map((o) => [o.getAttribute("aria-posinset"), o.getAttribute("aria-setsize")])).toEqual([
    ["1", "2"],
    ["2", "2"],
  ]);
  expect(within(list).getAllByRole("button").map((b) => b.getAttribute("aria-label"))).toEqual([
    "Editar Casa",
    "Aplicar Casa",
    "Editar Oficina",
    "Reaplicar Oficina",
  ]);
});

test("a tenth row has no position and no title", () => {
  const profiles = Array.from({ length: 10 }, () => makeProfile());
  renderList(profiles);
  const pos = rows()[9].querySelector(".pos");
  expect(pos.textContent).toBe("");
  expect(pos.hasAttribute("title")).toBe(false);
  expect(options()[9].hasAttribute("aria-keyshortcuts")).toBe(false);
  expect(rows()[8].querySelector(".pos").title).toBe("Pulsa 9 para aplicar");
});

test("click selects, double click and Enter on the row apply; the buttons act alone", () => {
  const p = makeProfile({ name: "Casa" });
  const cb = renderList([p]);
  const [row] = rows();
  fireEvent.click(row);
  expect(cb.onSelect).toHaveBeenCalledWith(p.id);
  fireEvent.doubleClick(row);
  fireEvent.keyDown(options()[0], { key: "Enter" });
  expect(cb.onApply.mock.calls).toEqual([[p.id], [p.id]]);

  cb.onSelect.mockClear();
  cb.onApply.mockClear();
  const edit = screen.getByRole("button", { name: "Editar Casa" });
  fireEvent.click(edit);
  fireEvent.doubleClick(edit);
  fireEvent.keyDown(edit, { key: "Enter" });
  expect(cb.onEdit).toHaveBeenCalledWith(p);
  fireEvent.click(screen.getByRole("button", { name: "Aplicar Casa" }));
  expect(cb.onApply.mock.calls).toEqual([[p.id]]);
  expect(cb.onSelect).not.toHaveBeenCalled();
});

test("while an apply runs every Aplicar is disabled and the applying row shows the spinner", () => {
  const [a, b] = [makeProfile({ name: "Casa" }), makeProfile({ name: "Oficina" })];
  const cb = renderList([a, b], { applying: b.id });
  const [rowA, rowB] = rows();
  expect(within(rowA).getByRole("button", { name: "Aplicar Casa" }).disabled).toBe(true);
  const spinning = within(rowB).getByRole("button", { name: "Aplicando Oficina" });
  expect(spinning.disabled).toBe(true);
  expect(within(spinning).getByRole("img", { name: "Aplicando" })).toBeTruthy();
  fireEvent.doubleClick(rowA);
  expect(cb.onApply).toHaveBeenCalledWith(a.id);
});

test.each([
  ["A onto C", 0, 2, ["B", "A", "C"]],
  ["C onto A", 2, 0, ["C", "A", "B"]],
  ["B onto A", 1, 0, ["B", "A", "C"]],
  ["A onto B", 0, 1, ["A", "B", "C"]],
])("dropping %s sends %j", (_, from, to, order) => {
  const profiles = ["A", "B", "C"].map((name) => makeProfile({ name }));
  const ids = Object.fromEntries(profiles.map((p) => [p.name, p.id]));
  const cb = renderList(profiles);
  fireEvent.dragStart(options()[from]);
  const over = fireEvent.dragOver(rows()[to]);
  expect(over).toBe(false); // the row allows the drop
  fireEvent.drop(rows()[to]);
  expect(cb.onReorder.mock.calls).toEqual([[order.map((n) => ids[n])]]);
});

test("a drop onto the dragged row itself, or without a drag, sends nothing", () => {
  const cb = renderList([makeProfile(), makeProfile()]);
  fireEvent.drop(rows()[1]);
  fireEvent.dragStart(rows()[0]);
  fireEvent.drop(rows()[0]);
  expect(cb.onReorder).not.toHaveBeenCalled();
});

test("a drag that ended, on its own row or outside the list, moves nothing when something else is dropped later", () => {
  const cb = renderList([makeProfile(), makeProfile(), makeProfile()]);
  fireEvent.dragStart(rows()[0]);
  fireEvent.drop(rows()[0]);
  fireEvent.drop(rows()[2]);
  fireEvent.dragStart(rows()[1]);
  fireEvent.dragEnd(rows()[1]);
  fireEvent.drop(rows()[2]);
  expect(cb.onReorder).not.toHaveBeenCalled();
});

test("the detail card shows the adapter's live state", () => {
  const p = makeProfile({ name: "Casa", adapter: "eth0" });
  render(<ProfileDetail profile={p} adapter={makeAdapter({ up: false, ipv4: ["10.0.0.5/24", "10.0.0.6/24"], gateway: null, dns: [], mac: null })} />);
  expect(screen.getByRole("heading", { name: "Casa" })).toBeTruthy();
  const values = Object.fromEntries([...document.querySelectorAll("dt")].map((dt) => [dt.textContent, dt.nextElementSibling.textContent]));
  expect(values).toEqual({
    Estado: "Desconectado",
    IPv4: "10.0.0.5/24, 10.0.0.6/24",
    "Puerta de enlace": "—",
    DNS: "—",
    MAC: "—",
  });
});

test("the detail card of an adapter that is gone says so", () => {
  render(<ProfileDetail profile={makeProfile({ adapter: "usb0" })} adapter={undefined} />);
  expect(screen.getByText("El adaptador no está presente ahora mismo.")).toBeTruthy();
  expect(document.querySelector("b").textContent).toBe("usb0");
});

test("the empty state invites to create a first profile, or to pick one", () => {
  const { rerender } = render(<EmptyState hasProfiles={false} />);
  expect(document.querySelector(".empty p").textContent).toBe(
    "Crea tu primer perfil con Ctrl N. Después podrás cambiarlo desde la bandeja con dos clics.",
  );
  rerender(<EmptyState hasProfiles />);
  expect(document.querySelector(".empty p").textContent).toBe("Selecciona un perfil, o pulsa 1–9 para aplicarlo al instante.");
});
