// The document's own script. It holds the stylesheet, which the build puts
// into the document, and nothing else: the page's script proper is fetched
// once the document has loaded, so WebKit paints the first screen that the
// document holds without waiting for React to parse and run.
import "./index.css";

const start = () => import("./main.jsx");
if (document.readyState === "complete") start();
else addEventListener("load", start, { once: true });
