import { useCallback, useEffect, useRef, useState } from "react";

const MAX_TOASTS = 4;
const LIFETIME_MS = { ok: 3000, warn: 3000, error: 7000 };

// Short messages at the bottom right: at most four, the oldest going first,
// each removed on its own timer (7 s for errors, 3 s for the others).
export function useToasts() {
  const [items, setItems] = useState([]);
  const timers = useRef(new Set());
  const push = useCallback((text, kind = "ok") => {
    const id = Date.now() + Math.random();
    setItems((list) => [...list.slice(-(MAX_TOASTS - 1)), { id, text, kind }]);
    const timer = setTimeout(() => {
      timers.current.delete(timer);
      setItems((list) => list.filter((t) => t.id !== id));
    }, LIFETIME_MS[kind] ?? 3000);
    timers.current.add(timer);
  }, []);
  useEffect(() => {
    const pending = timers.current;
    return () => pending.forEach(clearTimeout);
  }, []);
  return { items, push };
}

export function Toasts({ items }) {
  return (
    <div className="toasts" role="status" aria-live="polite">
      {items.map((t) => (
        <div key={t.id} className={`toast ${t.kind}`}>
          {t.text}
        </div>
      ))}
    </div>
  );
}
