// The connection diagnosis page; for now only its heading.
export function DiagnosticsView() {
  return <h2>Diagnóstico rápido</h2>;
}
