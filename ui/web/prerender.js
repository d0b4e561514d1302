// Runs after `vite build`: puts the first screen (src/firstScreen.jsx),
// rendered here, into dist/index.html's root element, and the stylesheet into
// the document as a style element, so the window paints the frame from the
// document alone. The script stays a file of its own: the content security
// policy admits inline styles, but scripts only by their hash.
import { readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "vite";

const server = await createServer({
  configFile: false,
  logLevel: "error",
  appType: "custom",
  server: { middlewareMode: true, hmr: false },
  optimizeDeps: { noDiscovery: true, include: [] },
});
let markup;
try {
  const { firstScreenHtml } = await server.ssrLoadModule("/src/firstScreen.jsx");
  markup = firstScreenHtml();
} finally {
  await server.close();
}

let html = readFileSync("dist/index.html", "utf8");
const link = html.match(/<link rel="stylesheet"[^>]*href="(\/assets\/[^"]+\.css)"[^>]*>/);
if (!link) throw new Error("dist/index.html links no stylesheet");
const css = readFileSync(`dist${link[1]}`, "utf8");
if (css.includes("</style")) throw new Error("the stylesheet cannot be inlined");
html = html.replace(link[0], () => `<style>${css}</style>`);
rmSync(`dist${link[1]}`);
const root = '<div id="root"></div>';
if (!html.includes(root)) throw new Error("dist/index.html has no empty root element");
html = html.replace(root, () => `<div id="root">${markup}</div>`);
writeFileSync("dist/index.html", html);
