// The live state of the selected profile's adapter.
export function ProfileDetail({ profile, adapter }) {
  const list = (values) => (values.length > 0 ? values.join(", ") : "—");
  return (
    <div className="card">
      <h2>{profile.name}</h2>
      <p className="muted">
        Estado actual de <b>{profile.adapter}</b>
      </p>
      {adapter ? (
        <dl className="facts">
          <dt>Estado</dt>
          <dd>{adapter.up ? "Conectado" : "Desconectado"}</dd>
          <dt>IPv4</dt>
          <dd>{list(adapter.ipv4)}</dd>
          <dt>Puerta de enlace</dt>
          <dd>{adapter.gateway ?? "—"}</dd>
          <dt>DNS</dt>
          <dd>{list(adapter.dns)}</dd>
          <dt>MAC</dt>
          <dd>{adapter.mac == null ? "—" : <span className="mono">{adapter.mac}</span>}</dd>
        </dl>
      ) : (
        <p className="warn">El adaptador no está presente ahora mismo.</p>
      )}
    </div>
  );
}
