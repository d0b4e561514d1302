// The page is built into dist/ as index.html, its small module script (boot.js)
// and the page's script proper, which boot.js fetches once the document has
// loaded; the executable embeds them. No script may be inlined, since the
// content security policy allows scripts only from the page's own origin.
import { createServer, defineConfig } from "vite";
import react from "@vitejs/plugin-react";

// Puts the first screen (src/firstScreen.jsx), rendered here, into the built
// document's root element, and the stylesheet into the document as a style
// element, so the window paints the frame from the document alone. The
// content security policy admits inline styles, but scripts only by their hash.
function firstScreen() {
  return {
    name: "brivola-first-screen",
    apply: "build",
    transformIndexHtml: {
      // After Vite has linked the stylesheet, which is then dropped from the output.
      order: "post",
      async handler(html, { bundle }) {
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

        const link = html.match(/<link rel="stylesheet"[^>]*href="\/(assets\/[^"]+\.css)"[^>]*>/);
        if (!link || !bundle[link[1]]) throw new Error("the document links no stylesheet");
        const css = String(bundle[link[1]].source);
        if (css.includes("</style")) throw new Error("the stylesheet cannot be inlined");
        delete bundle[link[1]];
        const root = '<div id="root"></div>';
        if (!html.includes(root)) throw new Error("the document has no empty root element");
        return html
          .replace(link[0], () => `<style>${css}</style>`)
          .replace(root, () => `<div id="root">${markup}</div>`);
      },
    },
  };
}

export default defineConfig({
  plugins: [react(), firstScreen()],
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
  },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.{js,jsx}"],
    setupFiles: ["src/test/setup.js"],
    // Typing through user-event is slow when other builds share the machine.
    testTimeout: 30000,
  },
});
