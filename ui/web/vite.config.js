// The page is built into dist/ as index.html, its small module script (boot.js)
// and the page's script proper, which boot.js fetches once the document has
// loaded; the executable embeds them. prerender.js then puts the first screen
// and the stylesheet into index.html. No script may be inlined, since the
// content security policy allows scripts only from the page's own origin.
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";

export default defineConfig({
  plugins: [react()],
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
