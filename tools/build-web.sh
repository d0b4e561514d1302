#!/usr/bin/env bash
# Builds the page into ui/web/dist when it is missing or older than its sources,
# installing the npm packages first when node_modules is missing or was installed
# from another package-lock.json; then prints the sizes of the built document
# (with its first screen and stylesheet) and script, raw and Brotli-compressed
# as the executable embeds them.
set -euo pipefail
cd "$(dirname "$0")/../ui/web"

lock_sum=$(sha256sum package-lock.json | cut -d' ' -f1)
stamp=node_modules/.brivola-lock.sha256
if [[ ! -f "$stamp" || "$(cat "$stamp")" != "$lock_sum" ]]; then
  echo "== npm ci (ui/web)"
  npm ci --no-audit --no-fund
  echo "$lock_sum" >"$stamp"
fi

sources=(index.html package.json package-lock.json vite.config.js src)
[[ -d public ]] && sources+=(public)
if [[ ! -f dist/index.html ]] || [[ -n "$(find "${sources[@]}" -newer dist/index.html -print -quit)" ]]; then
  echo "== page build (ui/web/dist)"
  npm run build --silent
  # Vite keeps the timestamps of unchanged outputs; the marker must be newest.
  touch dist/index.html
fi

node --input-type=module - <<'JS'
import { readdirSync, readFileSync } from "node:fs";
import { brotliCompressSync, constants } from "node:zlib";
const files = ["index.html", ...readdirSync("dist/assets").filter((name) => /\.(js|css)$/.test(name)).sort().map((n) => `assets/${n}`)];
for (const name of files) {
  const raw = readFileSync(`dist/${name}`);
  const brotli = brotliCompressSync(raw, {
    params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_SIZE_HINT]: raw.length },
  });
  console.log(`page ${name}: ${raw.length.toLocaleString("en")} bytes, Brotli ${brotli.length.toLocaleString("en")}`);
}
JS
