import { useId, useRef } from "react";
import { MOD_LABEL } from "../modLabel.js";
import { profileSummary } from "./profileSummary.js";

// The ordered profiles: select with a click, apply with a double click, Enter,
// the row's button or a digit key (App), reorder by drag and drop.
export function ProfileList({ listRef, profiles, active, applying, selected, onSelect, onApply, onEdit, onReorder }) {
  const dragged = useRef(null);

  // The dragged profile lands just before the row it is dropped on. A drag
  // ends with any drop, or on its own outside the list, so what is dropped
  // later without a row's drag moves nothing.
  const drop = (targetId) => {
    const draggedId = dragged.current;
    dragged.current = null;
    if (draggedId === null || draggedId === targetId) return;
    const ids = profiles.map((p) => p.id).filter((id) => id !== draggedId);
    ids.splice(ids.indexOf(targetId), 0, draggedId);
    onReorder(ids);
  };

  return (
    <ul ref={listRef} className="plist" role="listbox" aria-label="Perfiles">
      {profiles.map((p, i) => (
        <ProfileRow
          key={p.id}
          profile={p}
          index={i}
          count={profiles.length}
          isActive={p.id === active}
          isSelected={p.id === selected}
          applying={applying}
          onSelect={onSelect}
          onApply={onApply}
          onEdit={onEdit}
          onDragStart={(e) => {
            e.dataTransfer?.setData("text/plain", p.id);
            dragged.current = p.id;
          }}
          onDrop={(e) => {
            e.preventDefault();
            drop(p.id);
          }}
          onDragEnd={() => {
            dragged.current = null;
          }}
        />
      ))}
    </ul>
  );
}

function ProfileRow({ profile: p, index, count, isActive, isSelected, applying, onSelect, onApply, onEdit, onDragStart, onDrop, onDragEnd }) {
  const subId = useId();
  // The digit keys reach the first nine rows (App).
  const position = index < 9 ? index + 1 : null;
  // The row's buttons act alone: their clicks neither select nor apply the row.
  const own = (action) => (e) => {
    e.stopPropagation();
    action?.();
  };
  let className = "prow";
  if (isSelected) className += " selected";
  if (isActive) className += " active";
  const applyText = applying === p.id ? "Aplicando" : isActive ? "Reaplicar" : "Aplicar";
  // The option holds what describes the profile and the buttons sit beside
  // it: web views treat what an option holds as presentation, which would hide
  // the buttons from assistive technology. The option, not the row, is what
  // is dragged, so that the row itself stays out of the accessible tree.
  return (
    <li
      className={className}
      role="none"
      data-id={p.id}
      style={{ "--accent": p.color ?? "var(--brand)" }}
      onClick={() => onSelect(p.id)}
      onDoubleClick={() => onApply(p.id)}
      onDragStart={onDragStart}
      onDragOver={(e) => e.preventDefault()}
      onDrop={onDrop}
      onDragEnd={onDragEnd}
    >
      <div
        className="popt"
        role="option"
        draggable
        aria-posinset={index + 1}
        aria-setsize={count}
        aria-selected={isSelected}
        aria-label={isActive ? `${p.name}, activo` : p.name}
        aria-describedby={subId}
        aria-keyshortcuts={position ? String(position) : undefined}
        tabIndex={0}
        onKeyDown={(e) => {
          if (e.key === "Enter" && e.target === e.currentTarget) onApply(p.id);
        }}
      >
        <span className="pos" title={position ? `Pulsa ${position} para aplicar` : undefined}>
          {position}
        </span>
        <div className="grow">
          <div className="pname">
            <span className="ptitle">{p.name}</span>
            {isActive && <span className="badge">activo</span>}
            {p.rules.length > 0 && (
              <span className="badge soft" title="Tiene reglas Wi-Fi">
                auto
              </span>
            )}
          </div>
          <div className="psub" id={subId}>
            {p.adapter} · {profileSummary(p)}
          </div>
        </div>
        {p.hotkey && <kbd>{p.hotkey.replaceAll("CmdOrCtrl", MOD_LABEL)}</kbd>}
      </div>
      <div className="pactions">
        <button type="button" className="btn ghost sm" aria-label={`Editar ${p.name}`} onClick={own(() => onEdit(p))} onDoubleClick={own()}>
          Editar
        </button>
        <button
          type="button"
          className="btn primary sm"
          aria-label={`${applyText} ${p.name}`}
          disabled={applying !== null}
          onClick={own(() => onApply(p.id))}
          onDoubleClick={own()}
        >
          {applying === p.id ? <span className="spinner" role="img" aria-label="Aplicando" /> : applyText}
        </button>
      </div>
    </li>
  );
}
