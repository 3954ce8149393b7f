// Loaded pictures of the drawings, by data URL: each is decoded once per page and
// shared by every chart that shows it; a chart repaints when one finishes loading.

const cache = new Map<string, HTMLImageElement | null>();
const waiting = new Map<string, Set<() => void>>();

/** The loaded picture, or null while it loads (the listener runs once it has). */
export function cachedPicture(src: string, onLoad: () => void): HTMLImageElement | null {
  // A picture that failed to decode stays missing (its placeholder shows) rather than retried on every paint.
  if (cache.has(src)) return cache.get(src) ?? null;
  let set = waiting.get(src);
  if (!set) {
    set = new Set();
    waiting.set(src, set);
    const img = new Image();
    img.onload = () => {
      cache.set(src, img);
      const ls = waiting.get(src);
      waiting.delete(src);
      ls?.forEach((l) => l());
    };
    img.onerror = () => {
      cache.set(src, null);
      waiting.delete(src);
    };
    img.src = src;
  }
  set.add(onLoad);
  return null;
}
