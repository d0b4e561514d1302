import { MOD_LABEL } from "../modLabel.js";

// The pages of the rail, in the order of their Ctrl/⌘ digit.
export const PAGES = [
  { page: "profiles", label: "Perfiles", icon: "◧" },
  { page: "diagnostics", label: "Diagnóstico", icon: "◎" },
  { page: "history", label: "Historial", icon: "☰" },
  { page: "settings", label: "Ajustes", icon: "⚙" },
];

export function Rail({ page, onPage }) {
  return (
    <nav className="rail" aria-label="Secciones">
      <div className="brand" title="Brivola">
        ⇄
      </div>
      {PAGES.map((p, i) => (
        <button
          key={p.page}
          type="button"
          className={p.page === page ? "on" : undefined}
          aria-label={p.label}
          aria-current={p.page === page ? "page" : undefined}
          title={`${p.label} (${MOD_LABEL}+${i + 1})`}
          onClick={() => onPage(p.page)}
        >
          <span aria-hidden="true">{p.icon}</span>
        </button>
      ))}
    </nav>
  );
}
