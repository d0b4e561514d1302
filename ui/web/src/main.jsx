import { createRoot, hydrateRoot } from "react-dom/client";
import { Root } from "./Root.jsx";

const root = document.getElementById("root");
// The built document holds the first screen already; the development server's does not.
if (root.firstElementChild) hydrateRoot(root, <Root />);
else createRoot(root).render(<Root />);
