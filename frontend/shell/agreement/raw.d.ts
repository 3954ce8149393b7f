// Text resources imported with Vite's "?raw" suffix.
declare module "*.md?raw" {
  const text: string;
  export default text;
}
