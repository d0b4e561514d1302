import { renderToString } from "react-dom/server";
import { Root } from "./Root.jsx";

// The page as it is before anything has loaded: rail, top bar and a blank
// list. Rendered when the page is built, it stands in the document so the
// window paints it before the script has even run; the script then hydrates it.
export function firstScreenHtml() {
  return renderToString(<Root />);
}
