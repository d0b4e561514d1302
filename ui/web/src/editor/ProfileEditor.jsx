import { useId, useMemo, useRef, useState } from "react";
import { api, errorText } from "../api.js";
import { MOD_LABEL } from "../modLabel.js";
import { applyAddressText } from "./applyAddressText.js";
import { applyDnsText } from "./applyDnsText.js";
import { copyCurrentAdapter } from "./copyCurrentAdapter.js";
import { hotkeyFromEvent } from "./hotkeyFromEvent.js";
import { PROFILE_COLORS } from "./newProfile.js";
import { validateProfile } from "./validateProfile.js";

const DNS_PRESETS = [
  { name: "Cloudflare", servers: ["1.1.1.1", "1.0.0.1"] },
  { name: "Google", servers: ["8.8.8.8", "8.8.4.4"] },
  { name: "Quad9", servers: ["9.9.9.9", "149.112.112.112"] },
];

const DEFAULT_ADDRESS = "192.168.1.100/24";

// The back end of this build refuses a static address without a gateway on
// every platform it runs on, so the field never offers itself as optional.
const GATEWAY_PLACEHOLDER = "192.168.1.1";

// The working state of the editor: the profile as edited and the texts of the
// address and DNS fields, which outlive a switch to DHCP or automatic DNS.
function initialForm(profile) {
  const { ipv4, dns } = profile;
  return {
    profile,
    addressText: ipv4.mode === "static" ? `${ipv4.address}/${ipv4.prefix}` : "",
    dnsText: dns.mode === "manual" ? dns.servers.join(", ") : "",
  };
}

// The form in which a profile is created or changed. Its changes stay here
// until a save succeeds; App makes a new editor for each profile it opens.
export function ProfileEditor({ initial, adapters, currentSsid, onCancel, onSaved, onDelete, onError }) {
  const [form, setFormState] = useState(() => initialForm(initial));
  // The form as the last handler left it, ahead of the next render: a key
  // that both changes a field and saves (Ctrl+S in "Atajo global") saves what
  // it has just changed.
  const latest = useRef(form);
  const [plan, setPlan] = useState(null);
  const [tried, setTried] = useState(false);
  const [ssidText, setSsidText] = useState("");
  const ids = useId();
  const idOf = (key) => `${ids}-${key}`;
  const errors = useMemo(() => validateProfile(form.profile), [form.profile]);
  const valid = Object.keys(errors).length === 0;
  const { profile, addressText, dnsText } = form;
  const { ipv4, dns, rules } = profile;

  const setForm = (update) => {
    latest.current = update(latest.current);
    setFormState(latest.current);
  };
  const setText = (apply, e) => {
    const text = e.target.value;
    setForm((f) => apply(f, text));
  };
  const change = (fields) => setForm((f) => ({ ...f, profile: { ...f.profile, ...fields } }));
  const shown = (key) => tried && errors[key];
  const message = (key) =>
    shown(key) && (
      <span className="err" id={idOf(`${key}-message`)} role="alert">
        {errors[key]}
      </span>
    );
  // What ties a field to its message while the message shows.
  const checked = (key) => ({
    "aria-invalid": shown(key) ? true : undefined,
    "aria-describedby": shown(key) ? idOf(`${key}-message`) : undefined,
  });

  const save = () => {
    setTried(true);
    const current = latest.current.profile;
    if (Object.keys(validateProfile(current)).length > 0) return;
    api.saveProfile({ ...current, name: current.name.trim() }).then(
      (reply) => onSaved(reply.profiles, reply.warnings),
      (error) => onError(errorText(error)),
    );
  };

  const preview = () => {
    api.previewPlan(profile).then(setPlan, (error) => onError(errorText(error)));
  };

  const copyCurrent = () => {
    const result = copyCurrentAdapter(latest.current, adapters);
    if (result.error) onError(result.error);
    else setForm(() => result.form);
  };

  const addRule = (ssid) => {
    setForm((f) => {
      if (f.profile.rules.some((r) => r.ssid === ssid)) return f;
      return { ...f, profile: { ...f.profile, rules: [...f.profile.rules, { kind: "wifiSsid", ssid }] } };
    });
  };

  const onRuleKey = (e) => {
    if (e.key !== "Enter" || !ssidText.trim()) return;
    e.preventDefault();
    addRule(ssidText.trim());
    setSsidText("");
  };

  const onHotkeyKey = (e) => {
    if (e.key === "Backspace" || e.key === "Delete") return change({ hotkey: null });
    if (e.key === "Tab") return;
    e.preventDefault();
    const hotkey = hotkeyFromEvent(e);
    if (!hotkey) return;
    change({ hotkey });
    // A recorded combination such as Ctrl+Alt+3 or Ctrl+N is the field's alone:
    // the window's shortcuts would switch the page or open a new profile and
    // drop the edit. Only the native event stops, so the form's Ctrl+S still
    // sees it.
    e.nativeEvent.stopPropagation();
  };

  const listed = adapters.some((a) => a.name === profile.adapter);

  return (
    <form
      className="editor"
      onSubmit={(e) => {
        e.preventDefault();
        save();
      }}
      onKeyDown={(e) => {
        if ((e.ctrlKey || e.metaKey) && e.key?.toLowerCase() === "s") {
          e.preventDefault();
          save();
        }
      }}
    >
      <div className="row">
        <Field captionId={idOf("name")} caption="Nombre" message={message("name")}>
          <input
            autoFocus
            aria-labelledby={idOf("name")}
            {...checked("name")}
            value={profile.name}
            placeholder="Oficina, Laboratorio, Casa…"
            onChange={(e) => change({ name: e.target.value })}
          />
        </Field>
        <div className="swatches" role="radiogroup" aria-label="Color">
          {PROFILE_COLORS.map((color) => (
            <button
              key={color}
              type="button"
              role="radio"
              className={color === profile.color ? "swatch on" : "swatch"}
              aria-checked={color === profile.color}
              aria-label={color}
              style={{ background: color }}
              onClick={() => change({ color })}
            />
          ))}
        </div>
      </div>

      <div className="field">
        <label htmlFor={idOf("adapter")}>Adaptador</label>
        <div className="row">
          <select
            id={idOf("adapter")}
            className="grow"
            value={profile.adapter}
            onChange={(e) => change({ adapter: e.target.value })}
            {...checked("adapter")}
          >
            {profile.adapter === "" && <option value="" disabled />}
            {profile.adapter !== "" && !listed && <option value={profile.adapter}>{profile.adapter} (no presente)</option>}
            {adapters.map((a) => (
              <option key={a.name} value={a.name}>
                {a.up ? "● " : "○ "}
                {a.name}
              </option>
            ))}
          </select>
          <button
            type="button"
            className="btn ghost"
            title="Rellena IP, puerta de enlace y DNS con la configuración actual"
            onClick={copyCurrent}
          >
            Copiar actual
          </button>
        </div>
        {message("adapter")}
      </div>

      <fieldset>
        <legend>IPv4</legend>
        <Switch
          label="IPv4"
          options={[
            ["Automática (DHCP)", ipv4.mode === "dhcp", () => change({ ipv4: { mode: "dhcp" } })],
            ["Estática", ipv4.mode === "static", () => setForm((f) => applyAddressText(f, f.addressText || DEFAULT_ADDRESS))],
          ]}
        />
        {ipv4.mode === "static" && (
          <div className="row">
            <Field captionId={idOf("address")} caption="Dirección / prefijo" message={message("address")}>
              <input
                className="mono"
                aria-labelledby={idOf("address")}
                {...checked("address")}
                value={addressText}
                placeholder="192.168.1.50/24"
                onChange={(e) => setText(applyAddressText, e)}
              />
            </Field>
            <Field captionId={idOf("gateway")} caption="Puerta de enlace" message={message("gateway")}>
              <input
                className="mono"
                aria-labelledby={idOf("gateway")}
                {...checked("gateway")}
                value={ipv4.gateway ?? ""}
                placeholder={GATEWAY_PLACEHOLDER}
                onChange={(e) => change({ ipv4: { ...ipv4, gateway: e.target.value || null } })}
              />
            </Field>
          </div>
        )}
      </fieldset>

      <fieldset>
        <legend id={idOf("dns")}>DNS</legend>
        <Switch
          label="DNS"
          options={[
            ["Automático", dns.mode === "auto", () => change({ dns: { mode: "auto" } })],
            ["Manual", dns.mode === "manual", () => setForm((f) => applyDnsText(f, f.dnsText))],
          ]}
        />
        {dns.mode === "manual" && (
          <>
            <input
              className="mono"
              aria-labelledby={idOf("dns")}
              {...checked("dns")}
              value={dnsText}
              placeholder="1.1.1.1, 8.8.8.8"
              onChange={(e) => setText(applyDnsText, e)}
            />
            <div className="chips">
              {DNS_PRESETS.map((preset) => (
                <button
                  key={preset.name}
                  type="button"
                  className="chip"
                  onClick={() => setForm((f) => applyDnsText(f, preset.servers.join(", ")))}
                >
                  {preset.name}
                </button>
              ))}
            </div>
          </>
        )}
        {message("dns")}
      </fieldset>

      <fieldset>
        <legend>Automatización</legend>
        <div className="field" role="group" aria-label="Redes Wi-Fi asociadas">
          <span className="caption" id={idOf("rules")}>
            Redes Wi-Fi asociadas
          </span>
          <div className="chips">
            {rules.map((rule, i) => (
              <span key={i} className="chip on">
                {rule.ssid}
                <button
                  type="button"
                  aria-label={`Quitar ${rule.ssid}`}
                  onClick={() => change({ rules: rules.filter((r) => r.ssid !== rule.ssid) })}
                >
                  ×
                </button>
              </span>
            ))}
            {currentSsid && !rules.some((r) => r.ssid === currentSsid) && (
              <button type="button" className="chip" onClick={() => addRule(currentSsid)}>
                + {currentSsid} (actual)
              </button>
            )}
            <input
              className="ssid"
              aria-labelledby={idOf("rules")}
              value={ssidText}
              placeholder="Añadir SSID y Enter"
              onChange={(e) => setSsidText(e.target.value)}
              onKeyDown={onRuleKey}
            />
          </div>
        </div>
        <label className="check">
          <input type="checkbox" checked={profile.autoApply} onChange={(e) => change({ autoApply: e.target.checked })} />
          Aplicar automáticamente al conectar (si no, solo sugerirlo)
        </label>
        <Field captionId={idOf("hotkey")} caption="Atajo global">
          {/* A combination another profile holds is grabbed before it reaches
              the page; the window hands it to the field marked so instead. */}
          <input
            data-records-shortcut
            readOnly
            className="mono"
            aria-labelledby={idOf("hotkey")}
            value={profile.hotkey ?? ""}
            placeholder={`Pulsa una combinación, p. ej. ${MOD_LABEL}+Alt+1`}
            onKeyDown={onHotkeyKey}
          />
        </Field>
      </fieldset>

      {plan && (
        <pre className="plan" role="region" aria-label="Comandos que se ejecutarán">
          {plan.join("\n")}
        </pre>
      )}

      <div className="footer">
        {initial.name !== "" && (
          <button type="button" className="btn ghost danger" onClick={onDelete}>
            Eliminar
          </button>
        )}
        <span className="grow" />
        <button type="button" className="btn ghost" disabled={!valid} onClick={preview}>
          Ver comandos
        </button>
        <button type="button" className="btn ghost" onClick={onCancel}>
          Cancelar <kbd>Esc</kbd>
        </button>
        <button type="submit" className="btn primary">
          Guardar <kbd>{MOD_LABEL} S</kbd>
        </button>
      </div>
    </form>
  );
}

// A caption over its field, and the field's message below once shown. The
// field is named by the caption alone (aria-labelledby with `captionId`): as
// the content of its label it would also be named by its value.
function Field({ captionId, caption, message, children }) {
  return (
    <div className="field grow">
      <label>
        <span id={captionId}>{caption}</span>
        {children}
      </label>
      {message}
    </div>
  );
}

// A two-way switch shown as a radio group; options are [label, lit, action].
function Switch({ label, options }) {
  return (
    <div className="switch" role="radiogroup" aria-label={label}>
      {options.map(([text, lit, action]) => (
        <button key={text} type="button" role="radio" aria-checked={lit} className={lit ? "on" : undefined} onClick={action}>
          {text}
        </button>
      ))}
    </div>
  );
}
