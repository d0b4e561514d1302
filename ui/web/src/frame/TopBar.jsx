import { MOD_LABEL } from "../modLabel.js";

export function TopBar({ ssid, activeName, showNew, onNew, newButtonRef }) {
  return (
    <header className="topbar">
      <div className="net">
        <span className={ssid ? "dot on" : "dot"} />
        {ssid ? (
          <span>
            Wi-Fi <b>{ssid}</b>
          </span>
        ) : (
          <span>Sin Wi-Fi</span>
        )}
        {activeName != null && <span className="pill">Activo: {activeName}</span>}
      </div>
      {showNew && (
        <button ref={newButtonRef} type="button" className="btn primary" onClick={onNew}>
          + Nuevo perfil <kbd>{MOD_LABEL} N</kbd>
        </button>
      )}
    </header>
  );
}

// Offers the profile that the joined Wi-Fi network calls for.
export function SuggestionBanner({ ssid, name, onApply, onDismiss }) {
  return (
    <div className="banner" role="status">
      <span className="grow">
        Estás en <b>{ssid}</b>. ¿Aplicar «{name}»?
      </span>
      <button type="button" className="btn primary sm" onClick={onApply}>
        Aplicar
      </button>
      <button type="button" className="btn ghost sm" onClick={onDismiss}>
        Ahora no
      </button>
    </div>
  );
}
