import { useEffect, useRef, useState } from "react";
import { api, errorText, ignore, listenEvent } from "./api.js";
import { ProfileEditor } from "./editor/ProfileEditor.jsx";
import { newProfile } from "./editor/newProfile.js";
import { PAGES, Rail } from "./frame/Rail.jsx";
import { SuggestionBanner, TopBar } from "./frame/TopBar.jsx";
import { Toasts, useToasts } from "./frame/toasts.jsx";
import { DiagnosticsView } from "./pages/DiagnosticsView.jsx";
import { HistoryView } from "./pages/HistoryView.jsx";
import { SettingsView } from "./pages/SettingsView.jsx";
import { EmptyState } from "./profiles/EmptyState.jsx";
import { ProfileDetail } from "./profiles/ProfileDetail.jsx";
import { ProfileList } from "./profiles/ProfileList.jsx";

// The page: it holds all state, loads it at start, follows the back end's
// events and hands what each view needs down as properties.
export default function App() {
  const [profiles, setProfiles] = useState([]);
  const [adapters, setAdapters] = useState([]);
  const [status, setStatus] = useState(null);
  const [selectedId, setSelectedId] = useState(null);
  const [editing, setEditing] = useState(null);
  const [applyingId, setApplyingId] = useState(null);
  const [suggestedId, setSuggestedId] = useState(null);
  const [page, setPage] = useState("profiles");
  // Until the start-up load has answered, an empty list means nothing yet:
  // the detail column stays blank rather than invite to a first profile.
  const [loaded, setLoaded] = useState(false);
  const { items, push } = useToasts();
  const listRef = useRef(null);
  const newButtonRef = useRef(null);
  // Where the editor was opened from: the id of the profile whose row opened
  // it, or null for "+ Nuevo perfil" and Ctrl+N.
  const openedFrom = useRef(null);
  // Set when the editor closes by the user's own hand (save, delete, Cancel,
  // Escape): the profile whose row takes the focus back, or null for
  // "+ Nuevo perfil".
  const returnFocus = useRef(undefined);

  useEffect(() => {
    // All three or nothing, so the page never shows a half-loaded state.
    Promise.all([api.listProfiles(), api.listAdapters(), api.getStatus()]).then(
      ([p, a, s]) => {
        setProfiles(p);
        setAdapters(a);
        setStatus(s);
        setLoaded(true);
      },
      (error) => {
        setLoaded(true);
        push(errorText(error), "error");
      },
    );
  }, [push]);

  useEffect(() => {
    const handlers = {
      "ssid-changed": (ssid) => setStatus((s) => s && { ...s, ssid }),
      "apply-started": (id) => setApplyingId(id),
      "apply-finished": (outcome) => {
        setApplyingId(null);
        setSuggestedId(null);
        api.getStatus().then(setStatus, ignore);
        api.listAdapters().then(setAdapters, ignore);
        if (!outcome.ok) push(outcome.message ?? "Error", "error");
      },
      "profile-suggested": (id) => setSuggestedId(id),
      navigate: (name) => setPage(name),
    };
    const subscriptions = Object.entries(handlers).map(([event, handle]) =>
      listenEvent(event, (e) => handle(e.payload)),
    );
    return () => subscriptions.forEach((s) => s.then((unlisten) => unlisten(), ignore));
  }, [push]);

  const find = (id) => profiles.find((p) => p.id === id);

  const apply = (id) => {
    const name = find(id)?.name ?? "";
    // A failure is reported by the apply-finished event, not here.
    api.applyProfile(id).then(() => push(`«${name}» aplicado`), ignore);
  };

  const openNew = () => {
    openedFrom.current = null;
    setEditing(newProfile(adapters[0]?.name ?? ""));
  };

  const closeEditor = (focusId = openedFrom.current) => {
    returnFocus.current = focusId;
    setEditing(null);
  };

  // Once the editor is gone the focus would fall to the document itself; it
  // goes back where the user came from, unless the user has put it elsewhere.
  useEffect(() => {
    const focusId = returnFocus.current;
    if (editing !== null || focusId === undefined) return;
    returnFocus.current = undefined;
    const focused = document.activeElement;
    if (focused && focused !== document.body && focused.isConnected) return;
    const options = [...(listRef.current?.querySelectorAll('[role="option"]') ?? [])];
    const row = options.find((o) => o.closest("[data-id]")?.dataset.id === focusId);
    (row ?? newButtonRef.current)?.focus();
  }, [editing]);

  useEffect(() => {
    const onKey = (e) => {
      const mod = e.ctrlKey || e.metaKey;
      const key = e.key ?? "";
      if (mod && key.toLowerCase() === "n") {
        e.preventDefault();
        setPage("profiles");
        openNew();
      } else if (mod && /^[1-4]$/.test(key)) {
        e.preventDefault();
        setPage(PAGES[Number(key) - 1].page);
      } else if (!mod && /^[1-9]$/.test(key) && page === "profiles" && !e.target.closest?.("input, textarea, select")) {
        const profile = profiles[Number(key) - 1];
        if (profile) apply(profile.id);
      } else if (key === "Escape") {
        if (editing) closeEditor();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  });

  const activeId = status?.settings.activeProfile ?? null;
  const active = find(activeId);
  const selected = find(selectedId);
  const suggested = find(suggestedId);

  const editor = editing && (
    <ProfileEditor
      key={editing.id}
      initial={editing}
      adapters={adapters}
      currentSsid={status?.ssid ?? null}
      onCancel={() => closeEditor()}
      onSaved={(list, warnings) => {
        setProfiles(list);
        setSelectedId(editing.id);
        closeEditor();
        warnings.forEach((w) => push(w, "warn"));
        push("Perfil guardado");
      }}
      onDelete={() =>
        api.deleteProfile(editing.id).then((list) => {
          // The focus goes to the row that takes the deleted one's place.
          const at = profiles.findIndex((p) => p.id === editing.id);
          const next = list[Math.min(at, list.length - 1)];
          setProfiles(list);
          closeEditor(next?.id ?? null);
          setSelectedId(null);
        }, ignore)
      }
      onError={(text) => push(text, "error")}
    />
  );

  let content = null;
  if (page === "profiles") {
    content = (
      <div className="split">
        <ProfileList
          listRef={listRef}
          profiles={profiles}
          active={activeId}
          applying={applyingId}
          selected={selectedId}
          onSelect={(id) => {
            setSelectedId(id);
            setEditing(null);
          }}
          onApply={apply}
          onEdit={(p) => {
            openedFrom.current = p.id;
            setEditing(structuredClone(p));
          }}
          onReorder={(ids) => api.reorderProfiles(ids).then(setProfiles, ignore)}
        />
        <div className="detail">
          {editor ||
            (selected ? (
              <ProfileDetail profile={selected} adapter={adapters.find((a) => a.name === selected.adapter)} />
            ) : (
              loaded && <EmptyState hasProfiles={profiles.length > 0} />
            ))}
        </div>
      </div>
    );
  } else if (page === "diagnostics") {
    content = <DiagnosticsView adapters={adapters} />;
  } else if (page === "history") {
    content = <HistoryView />;
  } else if (page === "settings" && status) {
    content = (
      <SettingsView
        status={status}
        onChange={(settings) => api.setSettings(settings).then(() => setStatus((s) => ({ ...s, settings })), ignore)}
        onImported={(list) => {
          setProfiles(list);
          push(`${list.length} perfiles tras importar`);
        }}
        onError={(text) => push(text, "error")}
        onInfo={(text) => push(text)}
      />
    );
  }

  return (
    <div className="shell">
      <Rail page={page} onPage={setPage} />
      <main className="content">
        <TopBar
          ssid={status?.ssid}
          activeName={active?.name}
          showNew={page === "profiles"}
          onNew={openNew}
          newButtonRef={newButtonRef}
        />
        {suggested && (
          <SuggestionBanner
            ssid={status?.ssid}
            name={suggested.name}
            onApply={() => apply(suggested.id)}
            onDismiss={() => setSuggestedId(null)}
          />
        )}
        {page === "profiles" ? content : content && <div className="page">{content}</div>}
      </main>
      <Toasts items={items} />
    </div>
  );
}
