// The back end as the page sees it: one wrapper per command, and the
// subscription to its events, both through the bridge the shell puts into the
// page as `window.__BRIVOLA__`. A failed command rejects with its error text.

function bridge() {
  return window.__BRIVOLA__;
}

async function invoke(command, args = {}) {
  return bridge().invoke(command, args);
}

export const api = {
  listAdapters: () => invoke("list_adapters"),
  listProfiles: () => invoke("list_profiles"),
  saveProfile: (profile) => invoke("save_profile", { profile }),
  deleteProfile: (id) => invoke("delete_profile", { id }),
  reorderProfiles: (ids) => invoke("reorder_profiles", { ids }),
  applyProfile: (id) => invoke("apply_profile", { id }),
  previewPlan: (profile) => invoke("preview_plan", { profile }),
  getStatus: () => invoke("get_status"),
  setSettings: (settings) => invoke("set_settings", { settings }),
  runDiagnostics: (gateway) => invoke("run_diagnostics", { gateway }),
  exportProfiles: (path, password) => invoke("export_profiles", { path, password }),
  importProfiles: (path, password) => invoke("import_profiles", { path, password }),
  getHistory: () => invoke("get_history"),
  getAutostart: () => invoke("get_autostart"),
  setAutostart: (on) => invoke("set_autostart", { on }),
};

// The shell's file dialogs. Save: {defaultPath, filters: [{name, extensions}]};
// open: {multiple, filters}. Each resolves to the chosen path (a list of paths
// when several may be chosen), or null when the user cancelled.
export const dialog = {
  save: (options) => invoke("plugin:dialog|save", options),
  open: (options) => invoke("plugin:dialog|open", options),
};

// Calls `handler` with {event, id, payload} for every `event` the back end
// emits. Resolves to the function that ends the subscription.
export async function listenEvent(event, handler) {
  const shell = bridge();
  const callback = shell.transformCallback(handler);
  let eventId;
  try {
    eventId = await shell.invoke("plugin:event|listen", { event, target: { kind: "Any" }, handler: callback });
  } catch (error) {
    shell.unregisterCallback(callback);
    throw error;
  }
  return () => {
    shell.unregisterCallback(callback);
    return shell.invoke("plugin:event|unlisten", { event, eventId }).catch(ignore);
  };
}

// The rejection handler of a call whose failure the page does not show.
export function ignore() {}

// The text a failed call shows: the back end's error text as it came.
export function errorText(error) {
  return typeof error === "string" ? error : String(error?.message ?? error);
}
