import { useState } from "react";
import { api, ignore } from "../api.js";
import { diagnosticHint } from "./diagnosticHint.js";

// The connection diagnosis: runs the checks on demand and sums them up in one
// verdict. A failed run shows nothing and keeps the previous checks.
export function DiagnosticsView({ adapters }) {
  const [checks, setChecks] = useState(null);
  const [running, setRunning] = useState(false);

  const run = () => {
    const gateway = adapters.find((a) => a.up && a.gateway)?.gateway ?? null;
    setRunning(true);
    api
      .runDiagnostics(gateway)
      .then(setChecks, ignore)
      .finally(() => setRunning(false));
  };

  const allOk = checks?.every((c) => c.ok);
  return (
    <>
      <div className="row">
        <div className="grow">
          <h2>Diagnóstico rápido</h2>
          <div className="muted">Puerta de enlace → Internet por IP → DNS → HTTPS. Sin privilegios de administrador.</div>
        </div>
        {/* Named by its text also while the spinner stands in for it. */}
        <button type="button" className="btn primary" aria-label="Ejecutar" disabled={running} onClick={run}>
          {running ? <span className="spinner" aria-hidden="true" /> : "Ejecutar"}
        </button>
      </div>
      {checks && (
        <>
          <div className={allOk ? "verdict ok" : "verdict bad"}>{allOk ? "Todo en orden" : diagnosticHint(checks)}</div>
          <ol className="checks">
            {checks.map((c, i) => (
              <li key={i}>
                <span className={c.ok ? "mark ok" : "mark bad"} role="img" aria-label={c.ok ? "Correcto" : "Error"}>
                  {c.ok ? "✓" : "✕"}
                </span>
                <span className="grow">
                  {c.name}
                  <span className="muted small"> — {c.detail}</span>
                </span>
                {c.ms != null && <span className="muted mono">{c.ms} ms</span>}
              </li>
            ))}
          </ol>
        </>
      )}
    </>
  );
}
