import { act, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { expect, test, vi } from "vitest";
import { deferred, installFakeBridge } from "../test/fakeBridge.js";
import { makeProfile, makeStatus } from "../test/fixtures.js";
import { SettingsView } from "./SettingsView.jsx";

const AUTOSTART = "Iniciar con el sistema (minimizado en la bandeja)";
const WIFI = "Detectar redes Wi-Fi conocidas";
const NOTIFY = "Notificaciones al cambiar de perfil";
const FILTERS = [{ name: "Brivola", extensions: ["brivola"] }];

async function show(handlers = {}, status = makeStatus()) {
  const bridge = installFakeBridge({ get_autostart: false, ...handlers });
  const props = { status, onChange: vi.fn(), onImported: vi.fn(), onError: vi.fn(), onInfo: vi.fn() };
  render(<SettingsView {...props} />);
  await act(async () => {});
  return { bridge, props, user: userEvent.setup() };
}

const box = (name) => screen.getByRole("checkbox", { name });
const password = () => screen.getByPlaceholderText("Contraseña (mín. 8 caracteres)");
const exportButton = () => screen.getByRole("button", { name: "Exportar…" });
const importButton = () => screen.getByRole("button", { name: "Importar…" });

test("the boxes show start at login as the service answers and the stored settings", async () => {
  const settings = { autoswitch: false, notify: true, startMinimized: false, activeProfile: null };
  await show({ get_autostart: true }, makeStatus({ settings }));
  expect(screen.getByRole("heading", { name: "Ajustes" })).toBeTruthy();
  expect([box(AUTOSTART).checked, box(WIFI).checked, box(NOTIFY).checked]).toEqual([true, false, true]);
  expect(screen.queryByText(/macOS solo revela/)).toBeNull();
  expect(password().type).toBe("password");
  expect(password().autocomplete).toBe("new-password");
  // Named on its own, not by its placeholder.
  expect(screen.getByLabelText("Contraseña")).toBe(password());
});

test("a failed question about start at login leaves its box unchecked", async () => {
  await show({
    get_autostart: () => {
      throw "no home";
    },
  });
  expect(box(AUTOSTART).checked).toBe(false);
});

test("on macOS the Wi-Fi name note shows", async () => {
  await show({}, makeStatus({ platform: "macos" }));
  expect(screen.getByText("macOS solo revela el nombre de la Wi-Fi a apps con permiso de Localización (Ajustes del Sistema → Privacidad).")).toBeTruthy();
});

test("start at login changes once the service has answered; a failure is an error toast", async () => {
  const reply = deferred();
  const { bridge, props, user } = await show({ set_autostart: () => reply.promise });
  await user.click(box(AUTOSTART));
  expect(bridge.calls("set_autostart")).toEqual([{ on: true }]);
  expect(box(AUTOSTART).checked).toBe(false);
  await act(async () => reply.resolve(true));
  expect(box(AUTOSTART).checked).toBe(true);

  bridge.handlers.set_autostart = () => {
    throw "cannot write /home/u/.config/autostart/com.quendaro.brivola.desktop: Permission denied (os error 13)";
  };
  await user.click(box(AUTOSTART));
  expect(box(AUTOSTART).checked).toBe(true);
  expect(props.onError).toHaveBeenCalledWith("cannot write /home/u/.config/autostart/com.quendaro.brivola.desktop: Permission denied (os error 13)");
});

test("the Wi-Fi and notification boxes send the whole settings as held, one value changed", async () => {
  const settings = { autoswitch: true, notify: false, startMinimized: false, activeProfile: "00000000-0000-4000-8000-000000000009" };
  const { props, user } = await show({}, makeStatus({ settings }));
  await user.click(box(WIFI));
  await user.click(box(NOTIFY));
  expect(props.onChange.mock.calls).toEqual([[{ ...settings, autoswitch: false }], [{ ...settings, notify: true }]]);
  // Only a new status changes them.
  expect([box(WIFI).checked, box(NOTIFY).checked]).toEqual([true, false]);
});

test.each([
  ["", true, true],
  ["1234567", true, false],
  ["12345678", false, false],
  ["ñandú12", true, false],
  ["🔑🔑🔑🔑", false, false],
])("the password %j leaves Exportar disabled: %s, Importar disabled: %s", async (text, exportDisabled, importDisabled) => {
  const { user } = await show();
  if (text) await user.type(password(), text);
  expect(exportButton().disabled).toBe(exportDisabled);
  expect(importButton().disabled).toBe(importDisabled);
});

test("export: the save dialog with its name and filter, then the file is written with the password", async () => {
  const { bridge, props, user } = await show({ "plugin:dialog|save": "/home/u/perfiles.brivola", export_profiles: null });
  await user.type(password(), "secreto123");
  await user.click(exportButton());
  // The field is emptied last, once the command's promise has settled and
  // React has drawn again, which a busy machine may delay.
  await waitFor(() => expect(password().value).toBe(""));
  expect(bridge.calls("plugin:dialog|save")).toEqual([{ defaultPath: "perfiles.brivola", filters: FILTERS }]);
  expect(bridge.calls("export_profiles")).toEqual([{ path: "/home/u/perfiles.brivola", password: "secreto123" }]);
  expect(props.onInfo).toHaveBeenCalledWith("Perfiles exportados y cifrados");
});

test("import: the open dialog for one file, then the merged list goes to App", async () => {
  const merged = [makeProfile(), makeProfile()];
  const { bridge, props, user } = await show({ "plugin:dialog|open": "/media/u/perfiles.brivola", import_profiles: merged });
  await user.type(password(), "x");
  await user.click(importButton());
  await waitFor(() => expect(password().value).toBe(""));
  expect(bridge.calls("plugin:dialog|open")).toEqual([{ multiple: false, filters: FILTERS }]);
  expect(bridge.calls("import_profiles")).toEqual([{ path: "/media/u/perfiles.brivola", password: "x" }]);
  expect(props.onImported).toHaveBeenCalledWith(merged);
});

test.each([
  ["a cancelled save dialog", "plugin:dialog|save", null],
  ["a cancelled open dialog", "plugin:dialog|open", null],
  ["several files chosen", "plugin:dialog|open", ["/a.brivola", "/b.brivola"]],
  [
    "a failed dialog",
    "plugin:dialog|open",
    () => {
      throw "the dialog plugin is not installed";
    },
  ],
])("%s changes nothing and keeps the password", async (_, dialog, reply) => {
  const { bridge, props, user } = await show({ [dialog]: reply });
  await user.type(password(), "secreto123");
  await user.click(dialog.endsWith("save") ? exportButton() : importButton());
  expect(bridge.commands().filter((c) => c.endsWith("_profiles"))).toEqual([]);
  expect(password().value).toBe("secreto123");
  expect(props.onError).not.toHaveBeenCalled();
});

test.each([
  ["export", "plugin:dialog|save", "export_profiles", "la contraseña debe tener al menos 8 caracteres"],
  ["import", "plugin:dialog|open", "import_profiles", "contraseña incorrecta o archivo dañado"],
])("a failed %s is an error toast and keeps the password", async (what, dialog, command, text) => {
  const { props, user } = await show({
    [dialog]: "/tmp/perfiles.brivola",
    [command]: () => {
      throw text;
    },
  });
  await user.type(password(), "secreto123");
  await user.click(what === "export" ? exportButton() : importButton());
  expect(props.onError).toHaveBeenCalledWith(text);
  expect(props.onInfo).not.toHaveBeenCalled();
  expect(props.onImported).not.toHaveBeenCalled();
  expect(password().value).toBe("secreto123");
});
