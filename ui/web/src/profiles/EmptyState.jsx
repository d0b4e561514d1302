import { MOD_LABEL } from "../modLabel.js";

// What the detail column shows when no profile is selected.
export function EmptyState({ hasProfiles }) {
  return (
    <div className="empty">
      <div className="glyph">⇄</div>
      {hasProfiles ? (
        <p>
          Selecciona un perfil, o pulsa <kbd>1</kbd>–<kbd>9</kbd> para aplicarlo al instante.
        </p>
      ) : (
        <p>
          Crea tu primer perfil con <kbd>{MOD_LABEL} N</kbd>. Después podrás cambiarlo desde la bandeja con dos clics.
        </p>
      )}
    </div>
  );
}
