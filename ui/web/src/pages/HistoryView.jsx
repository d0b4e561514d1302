// The history of applies; for now only its heading.
export function HistoryView() {
  return <h2>Historial</h2>;
}
