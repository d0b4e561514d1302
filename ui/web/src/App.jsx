import { useEffect, useState } from "react";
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
  const { items, push } = useToasts();

  useEffect(() => {
    // All three or nothing, so the page never shows a half-loaded state.
    Promise.all([api.listProfiles(), api.listAdapters(), api.getStatus()]).then(
      ([p, a, s]) => {
        setProfiles(p);
        setAdapters(a);
        setStatus(s);
      },
      (error) => push(errorText(error), "error"),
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

  const openNew = () => setEditing(newProfile(adapters[0]?.name ?? ""));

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
        setEditing(null);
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
      platform={status?.platform ?? ""}
      currentSsid={status?.ssid ?? null}
      onCancel={() => setEditing(null)}
      onSaved={(list, warnings) => {
        setProfiles(list);
        setSelectedId(editing.id);
        setEditing(null);
        warnings.forEach((w) => push(w, "warn"));
        push("Perfil guardado");
      }}
      onDelete={() =>
        api.deleteProfile(editing.id).then((list) => {
          setProfiles(list);
          setEditing(null);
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
          profiles={profiles}
          active={activeId}
          applying={applyingId}
          selected={selectedId}
          onSelect={(id) => {
            setSelectedId(id);
            setEditing(null);
          }}
          onApply={apply}
          onEdit={(p) => setEditing(structuredClone(p))}
          onReorder={(ids) => api.reorderProfiles(ids).then(setProfiles, ignore)}
        />
        <div className="detail">
          {editor ||
            (selected ? (
              <ProfileDetail profile={selected} adapter={adapters.find((a) => a.name === selected.adapter)} />
            ) : (
              <EmptyState hasProfiles={profiles.length > 0} />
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
        <TopBar ssid={status?.ssid} activeName={active?.name} showNew={page === "profiles"} onNew={openNew} />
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
