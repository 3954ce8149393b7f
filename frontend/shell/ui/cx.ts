/** Joins the truthy class names with single spaces. */
export function cx(...names: unknown[]): string {
  return names.filter((n) => typeof n === "string" && n !== "").join(" ");
}
