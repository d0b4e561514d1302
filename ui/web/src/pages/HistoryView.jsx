import { useEffect, useState } from "react";
import { api, ignore } from "../api.js";

// Where an apply came from, as the history shows it.
export const TRIGGER_LABELS = { __proto__: null, manual: "Ventana", tray: "Bandeja", hotkey: "Atajo", auto: "Automático" };

const DATE_FORMAT = new Intl.DateTimeFormat(undefined, { dateStyle: "short", timeStyle: "short" });

// A time the web view cannot read (a leap second, a year out of its range)
// shows as it was recorded.
export function formatAt(at) {
  const date = new Date(at);
  return Number.isNaN(date.getTime()) ? at : DATE_FORMAT.format(date);
}

// The recorded applies, newest first, loaded once each time the page shows.
export function HistoryView() {
  const [entries, setEntries] = useState([]);
  useEffect(() => {
    api.getHistory().then(setEntries, ignore);
  }, []);

  return (
    <>
      <h2>Historial</h2>
      {entries.length === 0 ? (
        <div className="muted">Aún no has cambiado de perfil.</div>
      ) : (
        <table className="history">
          <thead>
            <tr>
              {["Fecha", "Perfil", "Wi-Fi", "Origen", "Resultado"].map((h) => (
                <th key={h}>{h}</th>
              ))}
            </tr>
          </thead>
          <tbody>
            {entries.map((e, i) => (
              <tr key={i}>
                <td className="mono">{formatAt(e.at)}</td>
                <td>{e.profileName}</td>
                <td>{e.ssid ?? "—"}</td>
                <td>{TRIGGER_LABELS[e.trigger] ?? e.trigger}</td>
                <td className={e.ok ? "ok" : "bad"} title={e.message ?? undefined}>
                  {e.ok ? "Correcto" : "Error"}
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </>
  );
}
