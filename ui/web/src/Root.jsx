import { StrictMode } from "react";
import App from "./App.jsx";

export function Root() {
  return (
    <StrictMode>
      <App />
    </StrictMode>
  );
}
