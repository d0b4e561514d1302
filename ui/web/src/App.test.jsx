import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { expect, test } from "vitest";
import App from "./App.jsx";
import { deferred, installFakeBridge } from "./test/fakeBridge.js";
import { makeAdapter, makeProfile, makeStatus } from "./test/fixtures.js";

const casa = makeProfile({ name: "Casa" });
const oficina = makeProfile({ name: "Oficina", adapter: "wlan0" });

// Renders App over a fake back end with two profiles and waits for the load.
async function start(handlers = {}) {
  const bridge = installFakeBridge({
    list_profiles: [casa, oficina],
    list_adapters: [makeAdapter({ name: "eth0" }), makeAdapter({ name: "wlan0" })],
    get_status: makeStatus({ ssid: "Hogar" }),
    apply_profile: null,
    ...handlers,
  });
  const view = render(<App />);
  await waitFor(() => expect(bridge.listening()).toHaveLength(5));
  await act(async () => {});
  return { bridge, user: userEvent.setup(), ...view };
}

const rows = () => [...document.querySelectorAll(".prow")];
const rowNames = () => rows().map((r) => r.querySelector(".pname").firstChild.textContent);
const toasts = () => [...document.querySelectorAll(".toast")].map((t) => `${t.className.replace("toast ", "")}:${t.textContent}`);
const topBar = () => document.querySelector(".topbar .net").textContent;
const key = (k, init = {}) => fireEvent.keyDown(document.activeElement ?? document.body, { key: k, ...init });

test("start-up shows profiles, network and active profile together, and follows the five events in order", async () => {
  const { bridge } = await start({ get_status: makeStatus({ ssid: "Hogar", settings: { ...makeStatus().settings, activeProfile: oficina.id } }) });
  expect(rowNames()).toEqual(["Casa", "Oficina"]);
  expect(topBar()).toBe("Wi-Fi HogarActivo: Oficina");
  expect(document.querySelector(".dot.on")).toBeTruthy();
  expect(bridge.listening()).toEqual(["ssid-changed", "apply-started", "apply-finished", "profile-suggested", "navigate"]);
  expect(screen.getByText(/Selecciona un perfil/)).toBeTruthy();
});

test.each(["list_profiles", "list_adapters", "get_status"])("when %s fails nothing of the load shows, only its error", async (failing) => {
  await start({
    [failing]: () => {
      throw "no se pudo leer profiles.json";
    },
  });
  expect(rowNames()).toEqual([]);
  expect(topBar()).toBe("Sin Wi-Fi");
  expect(toasts()).toEqual(["error:no se pudo leer profiles.json"]);
  expect(screen.getByText(/Crea tu primer perfil/)).toBeTruthy();
  await userEvent.setup().click(screen.getByRole("button", { name: "Ajustes" }));
  expect(screen.queryByRole("heading", { name: "Ajustes" })).toBeNull();
});

test.each([
  ["profiles are stored", [casa], /Selecciona un perfil/],
  ["the stored list is empty", [], /Crea tu primer perfil/],
])("while the first load is in flight the list and detail stay blank; then, when %s, the empty state says so", async (_, stored, text) => {
  const profiles = deferred();
  installFakeBridge({ list_profiles: () => profiles.promise, list_adapters: [], get_status: makeStatus() });
  render(<App />);
  await act(async () => {});
  expect(document.querySelector(".shell .topbar")).toBeTruthy();
  expect(document.querySelector(".plist").children).toHaveLength(0);
  expect(document.querySelector(".detail").children).toHaveLength(0);
  await act(async () => profiles.resolve(stored));
  expect(rows()).toHaveLength(stored.length);
  expect(screen.getByText(text)).toBeTruthy();
});

test("ssid-changed before the status is lost, afterwards it replaces the network name", async () => {
  const status = deferred();
  const { bridge } = await start({ get_status: () => status.promise });
  act(() => bridge.emit("ssid-changed", "Perdida"));
  await act(async () => status.resolve(makeStatus({ ssid: null })));
  expect(topBar()).toBe("Sin Wi-Fi");
  act(() => bridge.emit("ssid-changed", "Bar"));
  expect(topBar()).toBe("Wi-Fi Bar");
  act(() => bridge.emit("ssid-changed", null));
  expect(topBar()).toBe("Sin Wi-Fi");
});

test("apply-started shows the spinner; apply-finished refreshes status and adapters and reports a failure", async () => {
  const { bridge } = await start();
  act(() => bridge.emit("apply-started", oficina.id));
  expect(screen.getByRole("button", { name: "Aplicando Oficina" })).toBeTruthy();
  expect(screen.getByRole("button", { name: "Aplicar Casa" }).disabled).toBe(true);

  bridge.handlers.get_status = makeStatus({ ssid: "Oficina5G", settings: { ...makeStatus().settings, activeProfile: oficina.id } });
  await act(async () => bridge.emit("apply-finished", { id: oficina.id, message: null, ok: true }));
  expect(screen.queryByRole("button", { name: "Aplicando Oficina" })).toBeNull();
  expect(topBar()).toBe("Wi-Fi Oficina5GActivo: Oficina");
  expect(bridge.calls("list_adapters")).toHaveLength(2);
  expect(toasts()).toEqual([]);

  await act(async () => bridge.emit("apply-finished", { id: casa.id, message: "permiso denegado o elevación cancelada", ok: false }));
  await act(async () => bridge.emit("apply-finished", { id: casa.id, message: null, ok: false }));
  expect(toasts()).toEqual(["error:permiso denegado o elevación cancelada", "error:Error"]);
});

test("failed refreshes after apply-finished keep the old status and adapters", async () => {
  const { bridge } = await start();
  bridge.handlers.get_status = () => Promise.reject("estado bloqueado");
  bridge.handlers.list_adapters = () => Promise.reject("task 3 was cancelled");
  await act(async () => bridge.emit("apply-finished", { id: casa.id, message: null, ok: true }));
  expect(topBar()).toBe("Wi-Fi Hogar");
  expect(toasts()).toEqual([]);
});

test("the apply action toasts the name held when it started; a refusal shows nothing", async () => {
  const reply = deferred();
  const { bridge, user } = await start({ apply_profile: () => reply.promise });
  await user.click(within(rows()[0]).getByRole("button", { name: "Aplicar Casa" }));
  expect(bridge.calls("apply_profile")).toEqual([{ id: casa.id }]);
  await act(async () => reply.resolve(null));
  expect(toasts()).toEqual(["ok:«Casa» aplicado"]);

  bridge.handlers.apply_profile = () => Promise.reject("perfil no encontrado");
  await user.dblClick(rows()[1]);
  await act(async () => {});
  expect(toasts()).toEqual(["ok:«Casa» aplicado"]);
});

test("the suggestion banner: on every page, only for a listed profile, gone after Ahora no or apply-finished", async () => {
  const { bridge, user } = await start();
  act(() => bridge.emit("profile-suggested", "00000000-0000-4000-8000-999999999999"));
  expect(screen.queryByText(/Estás en/)).toBeNull();

  act(() => bridge.emit("profile-suggested", oficina.id));
  await user.click(screen.getByRole("button", { name: "Historial" }));
  const banner = screen.getByText(/Estás en/).closest(".banner");
  expect(banner.textContent).toBe("Estás en Hogar. ¿Aplicar «Oficina»?AplicarAhora no");
  await user.click(within(banner).getByRole("button", { name: "Aplicar" }));
  expect(bridge.calls("apply_profile")).toEqual([{ id: oficina.id }]);

  await user.click(within(banner).getByRole("button", { name: "Ahora no" }));
  expect(screen.queryByText(/Estás en/)).toBeNull();

  act(() => bridge.emit("profile-suggested", oficina.id));
  await act(async () => bridge.emit("apply-finished", { id: casa.id, message: null, ok: true }));
  expect(screen.queryByText(/Estás en/)).toBeNull();
});

test("navigate, the rail and Ctrl+1–4 change the page; Ctrl+5 does nothing", async () => {
  const { bridge, user } = await start();
  const lit = () => document.querySelector(".rail [aria-current=page]").getAttribute("aria-label");
  act(() => bridge.emit("navigate", "diagnostics"));
  expect(lit()).toBe("Diagnóstico");
  expect(screen.getByRole("heading", { name: "Diagnóstico rápido" })).toBeTruthy();
  expect(screen.queryByRole("button", { name: /Nuevo perfil/ })).toBeNull();
  key("4", { ctrlKey: true });
  expect(lit()).toBe("Ajustes");
  expect(screen.getByRole("heading", { name: "Ajustes" })).toBeTruthy();
  expect(key("5", { ctrlKey: true })).toBe(true);
  expect(lit()).toBe("Ajustes");
  expect(key("3", { metaKey: true })).toBe(false);
  expect(lit()).toBe("Historial");
  await user.click(screen.getByRole("button", { name: "Perfiles" }));
  expect(lit()).toBe("Perfiles");
  expect(screen.getByRole("button", { name: "Perfiles" }).title).toBe("Perfiles (Ctrl+1)");
});

test("digits apply by position on the profiles page only, and not from inside a field", async () => {
  const { bridge } = await start();
  act(() => bridge.emit("apply-started", casa.id));
  key("2");
  key("3");
  expect(bridge.calls("apply_profile")).toEqual([{ id: oficina.id }]);

  key("1", { ctrlKey: true });
  key("N", { ctrlKey: true, shiftKey: true });
  expect(document.activeElement.tagName).toBe("INPUT");
  key("1");
  key("Escape");
  key("2", { ctrlKey: true });
  key("1");
  expect(bridge.calls("apply_profile")).toEqual([{ id: oficina.id }]);
});

test("Ctrl+N opens a new profile for the first adapter from any page; Escape closes it from its fields", async () => {
  const { user } = await start();
  await user.click(screen.getByRole("button", { name: "Historial" }));
  key("n", { ctrlKey: true });
  expect(document.querySelector(".rail [aria-current=page]").getAttribute("aria-label")).toBe("Perfiles");
  const name = screen.getByPlaceholderText("Oficina, Laboratorio, Casa…");
  expect(document.activeElement).toBe(name);
  expect(name.value).toBe("");
  expect(screen.getByLabelText("Adaptador").value).toBe("eth0");
  fireEvent.keyDown(name, { key: "Escape" });
  expect(screen.queryByRole("form")).toBeNull();
  expect(document.querySelector(".editor")).toBeNull();
  key("Escape");
});

test("Ctrl+N without adapters opens a new profile with an empty adapter", async () => {
  await start({ list_adapters: [] });
  key("n", { metaKey: true });
  expect(screen.getByLabelText("Adaptador").value).toBe("");
});

test("saving a new profile lists it, selects it, closes the editor and toasts the warnings first", async () => {
  const warnings = ["w1", "w2", "w3", "w4"];
  const { user, bridge } = await start({ save_profile: ({ profile }) => ({ profiles: [casa, oficina, profile], warnings }) });
  await user.click(screen.getByRole("button", { name: /Nuevo perfil/ }));
  await user.keyboard("Lab{Enter}");
  await waitFor(() => expect(rowNames()).toEqual(["Casa", "Oficina", "Lab"]));
  expect(document.querySelector(".editor")).toBeNull();
  expect(screen.getByRole("option", { name: "Lab" }).getAttribute("aria-selected")).toBe("true");
  expect(screen.getByRole("heading", { name: "Lab" })).toBeTruthy();
  expect(toasts()).toEqual(["warn:w2", "warn:w3", "warn:w4", "ok:Perfil guardado"]);
  expect(bridge.calls("save_profile")[0].profile.adapter).toBe("eth0");
});

test("editing keeps a copy: a row click drops unsaved changes; leaving the page keeps the editor", async () => {
  const { user } = await start();
  await user.click(screen.getByRole("button", { name: "Editar Casa" }));
  const name = screen.getByPlaceholderText("Oficina, Laboratorio, Casa…");
  await user.type(name, " nueva");
  expect(rowNames()).toEqual(["Casa", "Oficina"]);
  await user.click(screen.getByRole("button", { name: "Diagnóstico" }));
  await user.click(screen.getByRole("button", { name: "Perfiles" }));
  expect(screen.getByPlaceholderText("Oficina, Laboratorio, Casa…").value).toBe("Casa");
  await user.click(rows()[1]);
  expect(document.querySelector(".editor")).toBeNull();
  const card = screen.getByRole("heading", { name: "Oficina" }).closest(".card");
  expect(card.textContent).toContain("Estado actual de wlan0");
});

test("a combination pressed in the shortcut field is recorded there, not taken as the page's own shortcut", async () => {
  const { user, bridge } = await start({ save_profile: ({ profile }) => ({ profiles: [profile, oficina], warnings: [] }) });
  const lit = () => document.querySelector(".rail [aria-current=page]").getAttribute("aria-label");
  await user.click(screen.getByRole("button", { name: "Editar Casa" }));
  await user.type(screen.getByPlaceholderText("Oficina, Laboratorio, Casa…"), " nueva");
  const hotkey = screen.getByPlaceholderText("Pulsa una combinación, p. ej. Ctrl+Alt+1");
  fireEvent.keyDown(hotkey, { key: "3", code: "Digit3", ctrlKey: true, altKey: true });
  expect(lit()).toBe("Perfiles");
  expect(hotkey.value).toBe("CmdOrCtrl+Alt+3");
  fireEvent.keyDown(hotkey, { key: "n", code: "KeyN", ctrlKey: true, shiftKey: true });
  expect(hotkey.isConnected).toBe(true);
  expect(hotkey.value).toBe("CmdOrCtrl+Shift+N");
  // The form's own Ctrl+S still acts from the field.
  fireEvent.keyDown(hotkey, { key: "s", code: "KeyS", ctrlKey: true });
  await waitFor(() => expect(bridge.calls("save_profile")).toHaveLength(1));
  expect(bridge.calls("save_profile")[0].profile.name).toBe("Casa nueva");
});

test("Eliminar deletes and clears the selection; a refused delete leaves the editor open", async () => {
  const { user, bridge } = await start({ delete_profile: () => Promise.reject("no se pudo escribir") });
  await user.click(screen.getByRole("button", { name: "Editar Oficina" }));
  await user.click(screen.getByRole("button", { name: "Eliminar" }));
  expect(bridge.calls("delete_profile")).toEqual([{ id: oficina.id }]);
  expect(document.querySelector(".editor")).toBeTruthy();
  expect(toasts()).toEqual([]);

  bridge.handlers.delete_profile = [casa];
  await user.click(screen.getByRole("button", { name: "Eliminar" }));
  await waitFor(() => expect(rowNames()).toEqual(["Casa"]));
  expect(document.querySelector(".editor")).toBeNull();
  expect(screen.getByText(/Selecciona un perfil/)).toBeTruthy();
});

test("a drop sends the new order to reorder_profiles and shows the reply; a refusal keeps the order", async () => {
  const { bridge } = await start({ reorder_profiles: ({ ids }) => ids.map((id) => [casa, oficina].find((p) => p.id === id)) });
  const drag = (from, to) => {
    fireEvent.dragStart(rows()[from]);
    fireEvent.dragOver(rows()[to]);
    fireEvent.drop(rows()[to]);
  };
  await act(async () => drag(1, 0));
  expect(bridge.calls("reorder_profiles")).toEqual([{ ids: [oficina.id, casa.id] }]);
  expect(rowNames()).toEqual(["Oficina", "Casa"]);

  bridge.handlers.reorder_profiles = () => Promise.reject("no se pudo escribir");
  await act(async () => drag(1, 0));
  expect(rowNames()).toEqual(["Oficina", "Casa"]);
  expect(toasts()).toEqual([]);
});

test("an active id that names no listed profile shows no pill and marks no row", async () => {
  await start({ get_status: makeStatus({ settings: { ...makeStatus().settings, activeProfile: "00000000-0000-4000-8000-999999999999" } }) });
  expect(topBar()).toBe("Sin Wi-Fi");
  expect(document.querySelector(".prow.active")).toBeNull();
});

test("unmounting drops every subscription", async () => {
  const { bridge, unmount } = await start();
  unmount();
  await waitFor(() => expect(bridge.listening()).toEqual([]));
  expect(bridge.calls("plugin:event|unlisten")).toHaveLength(5);
});

test("settings: a box changes once set_settings succeeded; an import replaces the list with its toast", async () => {
  const stored = makeProfile({ name: "Importado" });
  const { bridge, user } = await start({
    set_settings: null,
    get_autostart: false,
    "plugin:dialog|open": "/tmp/perfiles.brivola",
    import_profiles: [casa, oficina, stored],
  });
  key("4", { ctrlKey: true });
  await act(async () => {});
  const wifi = () => screen.getByRole("checkbox", { name: "Detectar redes Wi-Fi conocidas" });
  await user.click(wifi());
  expect(bridge.calls("set_settings")).toEqual([{ settings: { ...makeStatus().settings, autoswitch: false } }]);
  expect(wifi().checked).toBe(false);

  bridge.handlers.set_settings = () => Promise.reject("disco lleno");
  await user.click(wifi());
  expect(wifi().checked).toBe(false);
  expect(toasts()).toEqual([]);

  await user.type(screen.getByPlaceholderText("Contraseña (mín. 8 caracteres)"), "secreto123");
  await user.click(screen.getByRole("button", { name: "Importar…" }));
  expect(toasts()).toEqual(["ok:3 perfiles tras importar"]);
  key("1", { ctrlKey: true });
  expect(rowNames()).toEqual(["Casa", "Oficina", "Importado"]);
});

// Ways of opening and closing the editor, for the focus that follows.
const open = {
  "Editar Casa": (user) => user.click(screen.getByRole("button", { name: "Editar Casa" })),
  "Editar Oficina": (user) => user.click(screen.getByRole("button", { name: "Editar Oficina" })),
  "+ Nuevo perfil": (user) => user.click(screen.getByRole("button", { name: /Nuevo perfil/ })),
  "Ctrl+N": async () => key("n", { ctrlKey: true }),
};
const close = {
  Cancelar: (user) => user.click(screen.getByRole("button", { name: "Cancelar Esc" })),
  Escape: async () => key("Escape"),
  Guardar: async (user) => {
    const name = screen.getByRole("textbox", { name: "Nombre" });
    if (!name.value) await user.type(name, "Lab");
    await user.click(screen.getByRole("button", { name: "Guardar Ctrl S" }));
  },
  Eliminar: (user) => user.click(screen.getByRole("button", { name: "Eliminar" })),
};
const option = (name) => () => screen.getByRole("option", { name });
const newButton = () => screen.getByRole("button", { name: /Nuevo perfil/ });

test.each([
  ["Editar Casa", "Cancelar", option("Casa")],
  ["Editar Oficina", "Escape", option("Oficina")],
  ["Editar Oficina", "Guardar", option("Oficina")],
  ["+ Nuevo perfil", "Escape", newButton],
  ["Ctrl+N", "Cancelar", newButton],
  ["+ Nuevo perfil", "Guardar", newButton],
  ["Editar Casa", "Eliminar", option("Oficina")],
  ["Editar Oficina", "Eliminar", option("Casa")],
])("opened with %s and closed with %s, the editor gives the focus back", async (opening, closing, expected) => {
  const stored = [casa, oficina];
  const { user } = await start({
    save_profile: ({ profile }) => ({ profiles: [...stored.filter((p) => p.id !== profile.id), profile], warnings: [] }),
    delete_profile: ({ id }) => stored.filter((p) => p.id !== id),
  });
  await open[opening](user);
  expect(document.activeElement).toBe(screen.getByRole("textbox", { name: "Nombre" }));
  await close[closing](user);
  await waitFor(() => expect(document.querySelector(".editor")).toBeNull());
  expect(document.activeElement).toBe(expected());
});

test("with its only profile deleted the focus goes to + Nuevo perfil; focus put elsewhere stays there", async () => {
  const { user } = await start({ list_profiles: [casa], delete_profile: [] });
  await open["Editar Casa"](user);
  await close.Eliminar(user);
  await waitFor(() => expect(document.querySelector(".editor")).toBeNull());
  expect(document.activeElement).toBe(newButton());

  cleanup();
  await start();
  await open["Editar Casa"](userEvent.setup());
  act(() => option("Oficina")().focus());
  key("Escape");
  expect(document.querySelector(".editor")).toBeNull();
  expect(document.activeElement).toBe(option("Oficina")());
});
