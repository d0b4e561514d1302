// The editor's form after the DNS field reads `text`: manual DNS with the
// servers separated by blanks, commas or semicolons.
export function applyDnsText(form, text) {
  const servers = text.split(/[\s,;]+/).filter(Boolean);
  return { ...form, dnsText: text, profile: { ...form.profile, dns: { mode: "manual", servers } } };
}
