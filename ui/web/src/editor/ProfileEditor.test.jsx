import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { expect, test, vi } from "vitest";
import { installFakeBridge } from "../test/fakeBridge.js";
import { makeAdapter, makeProfile } from "../test/fixtures.js";
import { newProfile } from "./newProfile.js";
import { ProfileEditor } from "./ProfileEditor.jsx";

function renderEditor(initial, props = {}, handlers = {}) {
  const bridge = installFakeBridge({
    save_profile: ({ profile }) => ({ profiles: [profile], warnings: [] }),
    preview_plan: () => ["/usr/sbin/networksetup -setdhcp eth0", "/usr/sbin/networksetup -setdnsservers eth0 Empty"],
    ...handlers,
  });
  const callbacks = { onCancel: vi.fn(), onSaved: vi.fn(), onDelete: vi.fn(), onError: vi.fn() };
  render(
    <ProfileEditor
      initial={initial}
      adapters={[makeAdapter({ name: "eth0" }), makeAdapter({ name: "wlan0", up: false })]}
      currentSsid={null}
      {...callbacks}
      {...props}
    />,
  );
  return { bridge, user: userEvent.setup(), ...callbacks };
}

const field = (placeholder) => screen.getByPlaceholderText(placeholder);
const button = (name) => screen.getByRole("button", { name });
const radio = (name) => screen.getByRole("radio", { name });
const errors = () => [...document.querySelectorAll(".err")].map((e) => e.textContent);

test("a new profile saved with the keyboard: name, static address, gateway, manual DNS, Enter", async () => {
  const { bridge, user, onSaved } = renderEditor(newProfile("eth0"));
  expect(document.activeElement).toBe(field("Oficina, Laboratorio, Casa…"));
  await user.keyboard("  Oficina ");
  await user.click(radio("Estática"));
  expect(field("192.168.1.50/24").value).toBe("192.168.1.100/24");
  await user.clear(field("192.168.1.50/24"));
  await user.type(field("192.168.1.50/24"), "10.0.0.5/16");
  await user.type(field("192.168.1.1"), "10.0.1.1");
  await user.click(radio("Manual"));
  await user.click(button("Quad9"));
  await user.click(radio("#16a34a"));
  await user.type(field("Oficina, Laboratorio, Casa…"), "{Enter}");

  await waitFor(() => expect(onSaved).toHaveBeenCalled());
  const [{ profile }] = bridge.calls("save_profile");
  expect(profile).toMatchObject({
    name: "Oficina",
    color: "#16a34a",
    adapter: "eth0",
    ipv4: { mode: "static", address: "10.0.0.5", prefix: 16, gateway: "10.0.1.1" },
    dns: { mode: "manual", servers: ["9.9.9.9", "149.112.112.112"] },
  });
  expect(onSaved).toHaveBeenCalledWith([profile], []);
});

test("messages show only after the first save attempt, then follow every change", async () => {
  const { bridge, user } = renderEditor(newProfile(""), { adapters: [] });
  expect(errors()).toEqual([]);
  expect(button("Ver comandos").disabled).toBe(true);
  await user.click(button("Guardar Ctrl S"));
  expect(errors()).toEqual(["Ponle un nombre", "Elige un adaptador"]);
  expect(bridge.calls("save_profile")).toEqual([]);
  await user.type(field("Oficina, Laboratorio, Casa…"), "Casa");
  expect(errors()).toEqual(["Elige un adaptador"]);
});

test("Ctrl+S saves from anywhere in the form; a refused save keeps the editor with an error toast", async () => {
  const { user, onSaved, onError } = renderEditor(makeProfile({ name: "Casa" }), {}, {
    save_profile: () => {
      throw "configuración inválida: prefijo fuera de rango";
    },
  });
  await user.click(radio("Automático"));
  const event = fireEvent.keyDown(radio("Automático"), { key: "s", ctrlKey: true });
  expect(event).toBe(false);
  await waitFor(() => expect(onError).toHaveBeenCalledWith("configuración inválida: prefijo fuera de rango"));
  expect(onSaved).not.toHaveBeenCalled();
  expect(field("Oficina, Laboratorio, Casa…").value).toBe("Casa");
});

test("the gateway's messages: outside the subnet, the address itself, not an address", async () => {
  const initial = makeProfile({ ipv4: { mode: "static", address: "10.0.0.5", prefix: 24, gateway: "10.0.1.1" } });
  const { user } = renderEditor(initial);
  await user.click(button("Guardar Ctrl S"));
  expect(errors()).toEqual(["Fuera de la subred"]);
  const address = field("192.168.1.50/24");
  expect(address.value).toBe("10.0.0.5/24");
  await user.clear(address);
  await user.type(address, "10.0.0.5/16");
  expect(errors()).toEqual([]);
  const gateway = field("192.168.1.1");
  await user.clear(gateway);
  await user.type(gateway, "10.0.0.5");
  expect(errors()).toEqual(["No puede ser la propia IP"]);
  await user.clear(gateway);
  await user.type(gateway, "10.0.0.256");
  expect(errors()).toEqual(["Puerta de enlace no válida"]);
  await user.clear(address);
  await user.type(address, "10.0.0/24");
  expect(errors()).toEqual(["IP no válida", "Puerta de enlace no válida"]);
});

test("DHCP drops the gateway but keeps the address text for a later Estática", async () => {
  const { user, bridge } = renderEditor(makeProfile({ ipv4: { mode: "static", address: "10.0.0.5", prefix: 24, gateway: "10.0.0.1" } }));
  await user.click(radio("Automática (DHCP)"));
  expect(screen.queryByPlaceholderText("192.168.1.50/24")).toBeNull();
  await user.click(radio("Estática"));
  expect(field("192.168.1.50/24").value).toBe("10.0.0.5/24");
  expect(field("192.168.1.1").value).toBe("");
  await user.click(button("Guardar Ctrl S"));
  await waitFor(() => expect(bridge.calls("save_profile")).toHaveLength(1));
  expect(bridge.calls("save_profile")[0].profile.ipv4).toEqual({ mode: "static", address: "10.0.0.5", prefix: 24, gateway: null });
});

test("the DNS field: separators, the four-server limit, and Automático keeps the text", async () => {
  const { user } = renderEditor(makeProfile({ dns: { mode: "manual", servers: [] } }));
  await user.click(button("Guardar Ctrl S"));
  expect(errors()).toEqual(["Añade al menos un servidor"]);
  const dns = field("1.1.1.1, 8.8.8.8");
  await user.type(dns, "1.1.1.1;  8.8.8.8,::1,,");
  expect(errors()).toEqual([]);
  await user.type(dns, " 9.9.9.9 1.0.0.1");
  expect(errors()).toEqual(["Máximo 4"]);
  await user.click(radio("Automático"));
  expect(errors()).toEqual([]);
  await user.click(radio("Manual"));
  expect(field("1.1.1.1, 8.8.8.8").value).toBe("1.1.1.1;  8.8.8.8,::1,, 9.9.9.9 1.0.0.1");
});

test("Ver comandos previews the unsaved profile, name untrimmed; a refusal goes to onError", async () => {
  const { user, bridge, onError } = renderEditor(makeProfile({ name: " Casa " }));
  expect(screen.queryByRole("region", { name: "Comandos que se ejecutarán" })).toBeNull();
  await user.click(button("Ver comandos"));
  const plan = await screen.findByRole("region", { name: "Comandos que se ejecutarán" });
  expect(plan.textContent).toBe("/usr/sbin/networksetup -setdhcp eth0\n/usr/sbin/networksetup -setdnsservers eth0 Empty");
  expect(bridge.calls("preview_plan")[0].profile.name).toBe(" Casa ");

  bridge.handlers.preview_plan = () => {
    throw "configuración inválida: en macOS una IP estática necesita puerta de enlace";
  };
  await user.click(button("Ver comandos"));
  await waitFor(() => expect(onError).toHaveBeenCalledWith("configuración inválida: en macOS una IP estática necesita puerta de enlace"));
  expect(screen.getByRole("region", { name: "Comandos que se ejecutarán" })).toBeTruthy();
});

test("Eliminar is missing for a new profile and deletes a stored one at once; Cancelar cancels", async () => {
  const { user, onDelete, onCancel } = renderEditor(makeProfile({ name: "Casa" }));
  await user.click(button("Eliminar"));
  expect(onDelete).toHaveBeenCalledTimes(1);
  await user.click(button("Cancelar Esc"));
  expect(onCancel).toHaveBeenCalledTimes(1);
  cleanup();
  renderEditor(newProfile("eth0"));
  expect(screen.queryByRole("button", { name: "Eliminar" })).toBeNull();
});

test("the adapter list: a missing adapter first with (no presente), then the listed ones with their state", async () => {
  const { user, bridge } = renderEditor(makeProfile({ adapter: "usb0" }));
  const select = screen.getByLabelText("Adaptador");
  expect([...select.options].map((o) => o.textContent)).toEqual(["usb0 (no presente)", "● eth0", "○ wlan0"]);
  expect(select.value).toBe("usb0");
  await user.selectOptions(select, "wlan0");
  await user.click(button("Guardar Ctrl S"));
  await waitFor(() => expect(bridge.calls("save_profile")[0].profile.adapter).toBe("wlan0"));
});

test("Copiar actual fills the form from the adapter, or reports that it has no IPv4 address", async () => {
  const adapters = [makeAdapter({ name: "eth0", ipv4: ["10.1.2.3/16"], gateway: "10.1.0.1", dns: ["10.1.0.53"] }), makeAdapter({ name: "wlan0", ipv4: [] })];
  const { user, onError } = renderEditor(makeProfile({ adapter: "eth0" }), { adapters });
  await user.click(button("Copiar actual"));
  expect(field("192.168.1.50/24").value).toBe("10.1.2.3/16");
  expect(field("192.168.1.1").value).toBe("10.1.0.1");
  expect(field("1.1.1.1, 8.8.8.8").value).toBe("10.1.0.53");
  await user.selectOptions(screen.getByLabelText("Adaptador"), "wlan0");
  await user.click(button("Copiar actual"));
  expect(onError).toHaveBeenCalledWith("El adaptador no tiene IPv4 ahora mismo");
  expect(field("192.168.1.50/24").value).toBe("10.1.2.3/16");
});

test("Wi-Fi rules: the current network, typed names without duplicates, removal; Enter adds without saving", async () => {
  const { user, bridge } = renderEditor(makeProfile({ name: "Casa", rules: [{ kind: "wifiSsid", ssid: "Lab" }] }), { currentSsid: "Hogar" });
  await user.click(button("+ Hogar (actual)"));
  expect(screen.queryByRole("button", { name: "+ Hogar (actual)" })).toBeNull();
  const input = field("Añadir SSID y Enter");
  await user.type(input, "  Bar {Enter}");
  await user.type(input, "Lab{Enter}");
  expect(input.value).toBe("");
  expect(bridge.calls("save_profile")).toEqual([]);
  const group = screen.getByRole("group", { name: "Redes Wi-Fi asociadas" });
  expect([...group.querySelectorAll(".chip.on")].map((c) => c.firstChild.textContent)).toEqual(["Lab", "Hogar", "Bar"]);
  await user.click(within(group).getByRole("button", { name: "Quitar Lab" }));
  await user.type(input, "   {Enter}");
  await waitFor(() => expect(bridge.calls("save_profile")).toHaveLength(1));
  expect(bridge.calls("save_profile")[0].profile.rules).toEqual([
    { kind: "wifiSsid", ssid: "Hogar" },
    { kind: "wifiSsid", ssid: "Bar" },
  ]);
});

test("the shortcut field captures combinations, ignores lone keys and empties on Backspace", async () => {
  const { user, bridge } = renderEditor(makeProfile({ name: "Casa", hotkey: "CmdOrCtrl+Alt+9" }));
  const hotkey = field("Pulsa una combinación, p. ej. Ctrl+Alt+1");
  expect(hotkey.value).toBe("CmdOrCtrl+Alt+9");
  await user.click(hotkey);
  await user.keyboard("{Control>}{Shift>}k{/Shift}{/Control}");
  expect(hotkey.value).toBe("CmdOrCtrl+Shift+K");
  await user.keyboard("k");
  expect(hotkey.value).toBe("CmdOrCtrl+Shift+K");
  await user.keyboard("{Enter}");
  expect(bridge.calls("save_profile")).toEqual([]);
  await user.keyboard("{Backspace}");
  expect(hotkey.value).toBe("");
  await user.click(screen.getByLabelText("Aplicar automáticamente al conectar (si no, solo sugerirlo)"));
  await user.click(button("Guardar Ctrl S"));
  await waitFor(() => expect(bridge.calls("save_profile")).toHaveLength(1));
  expect(bridge.calls("save_profile")[0].profile).toMatchObject({ hotkey: null, autoApply: true });
});

test("fields are named by their caption alone, whatever they hold", async () => {
  const { user } = renderEditor(
    makeProfile({
      name: "Oficina",
      ipv4: { mode: "static", address: "10.0.0.5", prefix: 24, gateway: "10.0.0.1" },
      dns: { mode: "manual", servers: ["1.1.1.1"] },
      hotkey: "CmdOrCtrl+Alt+1",
    }),
  );
  await user.type(field("Añadir SSID y Enter"), "Bar");
  const named = [
    ["Nombre", "Oficina, Laboratorio, Casa…"],
    ["Dirección / prefijo", "192.168.1.50/24"],
    ["Puerta de enlace", "192.168.1.1"],
    ["DNS", "1.1.1.1, 8.8.8.8"],
    ["Redes Wi-Fi asociadas", "Añadir SSID y Enter"],
    ["Atajo global", "Pulsa una combinación, p. ej. Ctrl+Alt+1"],
  ];
  for (const [name, placeholder] of named) {
    expect(screen.getByRole("textbox", { name }), name).toBe(field(placeholder));
  }
  expect(screen.getByRole("combobox", { name: "Adaptador" }).value).toBe("eth0");
});

test("a message is tied to its field and announced; the tie goes with the message", async () => {
  const { user } = renderEditor(
    makeProfile({ name: " ", adapter: "", ipv4: { mode: "static", address: "10.0.0", prefix: 24, gateway: "10.0.0.256" }, dns: { mode: "manual", servers: [] } }),
  );
  const fields = [
    ["textbox", "Nombre", "Ponle un nombre"],
    ["combobox", "Adaptador", "Elige un adaptador"],
    ["textbox", "Dirección / prefijo", "IP no válida"],
    ["textbox", "Puerta de enlace", "Puerta de enlace no válida"],
    ["textbox", "DNS", "Añade al menos un servidor"],
  ];
  for (const [role, name] of fields) {
    expect(screen.getByRole(role, { name }).hasAttribute("aria-invalid"), name).toBe(false);
  }
  await user.click(button("Guardar Ctrl S"));
  for (const [role, name, description] of fields) {
    const control = screen.getByRole(role, { name, description });
    expect(control.getAttribute("aria-invalid"), name).toBe("true");
  }
  expect(screen.getAllByRole("alert").map((a) => a.textContent)).toEqual(fields.map(([, , message]) => message));

  await user.type(screen.getByRole("textbox", { name: "Nombre" }), "Casa");
  const name = screen.getByRole("textbox", { name: "Nombre" });
  expect(name.hasAttribute("aria-invalid")).toBe(false);
  expect(name.hasAttribute("aria-describedby")).toBe(false);
  expect(screen.getAllByRole("alert")).toHaveLength(4);
});

test.each([
  ["in the shortcut field saves the shortcut it has just captured", "Atajo global", "CmdOrCtrl+S"],
  ["in another field saves the stored shortcut", "Nombre", "CmdOrCtrl+Alt+9"],
])("Ctrl+S %s", async (_, fieldName, hotkey) => {
  const { user, bridge } = renderEditor(makeProfile({ name: "Casa", hotkey: "CmdOrCtrl+Alt+9" }));
  await user.click(screen.getByRole("textbox", { name: fieldName }));
  await user.keyboard("{Control>}s{/Control}");
  await waitFor(() => expect(bridge.calls("save_profile")).toHaveLength(1));
  expect(bridge.calls("save_profile")[0].profile.hotkey).toBe(hotkey);
  expect(screen.getByRole("textbox", { name: "Atajo global" }).value).toBe(hotkey);
});
