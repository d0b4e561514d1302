import { expect, test } from "vitest";
import { api, dialog, listenEvent } from "./api.js";
import { installFakeBridge } from "./test/fakeBridge.js";

test.each([
  ["listAdapters", [], "list_adapters", {}],
  ["listProfiles", [], "list_profiles", {}],
  ["saveProfile", [{ id: "p" }], "save_profile", { profile: { id: "p" } }],
  ["deleteProfile", ["p"], "delete_profile", { id: "p" }],
  ["reorderProfiles", [["b", "a"]], "reorder_profiles", { ids: ["b", "a"] }],
  ["applyProfile", ["p"], "apply_profile", { id: "p" }],
  ["previewPlan", [{ id: "p" }], "preview_plan", { profile: { id: "p" } }],
  ["getStatus", [], "get_status", {}],
  ["setSettings", [{ notify: false }], "set_settings", { settings: { notify: false } }],
  ["runDiagnostics", [null], "run_diagnostics", { gateway: null }],
  ["exportProfiles", ["/tmp/a.brivola", "secreto12"], "export_profiles", { path: "/tmp/a.brivola", password: "secreto12" }],
  ["importProfiles", ["/tmp/a.brivola", "secreto12"], "import_profiles", { path: "/tmp/a.brivola", password: "secreto12" }],
  ["getHistory", [], "get_history", {}],
  ["getAutostart", [], "get_autostart", {}],
  ["setAutostart", [true], "set_autostart", { on: true }],
])("%s sends %s", async (wrapper, params, command, args) => {
  const bridge = installFakeBridge({ [command]: "reply" });
  await expect(api[wrapper](...params)).resolves.toBe("reply");
  expect(bridge.invoke).toHaveBeenCalledWith(command, args);
});

test.each([
  ["save", "plugin:dialog|save", { defaultPath: "perfiles.brivola", filters: [] }],
  ["open", "plugin:dialog|open", { multiple: false, filters: [] }],
])("dialog.%s sends %s with its options", async (which, command, options) => {
  const bridge = installFakeBridge({ [command]: null });
  await expect(dialog[which](options)).resolves.toBe(null);
  expect(bridge.invoke).toHaveBeenCalledWith(command, options);
});

test("a failed command rejects with its error text", async () => {
  installFakeBridge({
    get_status: () => {
      throw "perfil no encontrado";
    },
  });
  await expect(api.getStatus()).rejects.toBe("perfil no encontrado");
});

test("listenEvent subscribes for any target, hands over the events, and unsubscribes by id", async () => {
  const bridge = installFakeBridge();
  const seen = [];
  const unlisten = await listenEvent("apply-started", (e) => seen.push(e));
  const [listenArgs] = bridge.calls("plugin:event|listen");
  expect(listenArgs).toMatchObject({ event: "apply-started", target: { kind: "Any" } });
  expect(typeof listenArgs.handler).toBe("number");

  bridge.emit("apply-started", "abc");
  bridge.emit("apply-finished", {});
  expect(seen).toHaveLength(1);
  expect(seen[0]).toMatchObject({ event: "apply-started", payload: "abc" });

  await unlisten();
  expect(bridge.calls("plugin:event|unlisten")).toEqual([{ event: "apply-started", eventId: seen[0].id }]);
  bridge.emit("apply-started", "again");
  expect(seen).toHaveLength(1);
});
