import { useEffect, useState } from "react";
import { api, dialog, errorText, ignore } from "../api.js";

const FILTERS = [{ name: "Brivola", extensions: ["brivola"] }];

// The settings: start at login, Wi-Fi detection and notifications, and the
// encrypted backup of the profiles. The boxes show what has been stored, so a
// click shows only once its command has succeeded.
export function SettingsView({ status, onChange, onImported, onError, onInfo }) {
  const [autostart, setAutostart] = useState(false);
  const [password, setPassword] = useState("");
  useEffect(() => {
    api.getAutostart().then(setAutostart, ignore);
  }, []);

  const settings = status.settings;
  const boxes = [
    ["Iniciar con el sistema (minimizado en la bandeja)", autostart, (on) => api.setAutostart(on).then(setAutostart, (e) => onError(errorText(e)))],
    ["Detectar redes Wi-Fi conocidas", settings.autoswitch, (on) => onChange({ ...settings, autoswitch: on })],
    ["Notificaciones al cambiar de perfil", settings.notify, (on) => onChange({ ...settings, notify: on })],
  ];

  // Choose a file, then run the command with it and the password. A cancelled
  // or failed dialog, or a list of files, stops there.
  const backup = (choose, run, done) => () =>
    choose().then((path) => {
      if (typeof path !== "string") return;
      run(path, password).then(
        (reply) => {
          done(reply);
          setPassword("");
        },
        (e) => onError(errorText(e)),
      );
    }, ignore);

  return (
    <div className="narrow">
      <h2>Ajustes</h2>
      <div className="card stack">
        {boxes.map(([text, checked, change]) => (
          <label key={text} className="check">
            <input type="checkbox" checked={checked} onChange={(e) => change(e.target.checked)} />
            {text}
          </label>
        ))}
        {status.platform === "macos" && (
          <div className="muted small">macOS solo revela el nombre de la Wi-Fi a apps con permiso de Localización (Ajustes del Sistema → Privacidad).</div>
        )}
      </div>
      <h3>Copia de seguridad cifrada</h3>
      <div className="card stack">
        <div className="muted small">Argon2id + XChaCha20-Poly1305. Sin la contraseña el archivo es irrecuperable.</div>
        <input
          type="password"
          aria-label="Contraseña"
          placeholder="Contraseña (mín. 8 caracteres)"
          autoComplete="new-password"
          value={password}
          onChange={(e) => setPassword(e.target.value)}
        />
        <div className="row">
          <button
            type="button"
            className="btn"
            disabled={password.length < 8}
            onClick={backup(
              () => dialog.save({ defaultPath: "perfiles.brivola", filters: FILTERS }),
              api.exportProfiles,
              () => onInfo("Perfiles exportados y cifrados"),
            )}
          >
            Exportar…
          </button>
          <button
            type="button"
            className="btn ghost"
            disabled={!password}
            onClick={backup(() => dialog.open({ multiple: false, filters: FILTERS }), api.importProfiles, onImported)}
          >
            Importar…
          </button>
        </div>
      </div>
    </div>
  );
}
