// The settings and backup page; for now only its heading.
export function SettingsView() {
  return (
    <div className="narrow">
      <h2>Ajustes</h2>
    </div>
  );
}
