// Placeholder until the page shell arrives: shows the product name only.
export default function App() {
  return (
    <main className="placeholder">
      <h1>Brivola</h1>
    </main>
  );
}
