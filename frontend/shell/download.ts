// Files the user exports leave the page as ordinary browser downloads: an anchor
// with a download name on a blob address. Inside the program the shell saves them
// into the Downloads folder under a name that never overwrites another file; in a
// browser they go wherever the browser puts downloads.

// The shell may still be reading the blob after the click returns.
const revokeAfterMs = 60_000;

/** Offers the blob as a download named `fileName`. */
export function downloadBlob(fileName: string, blob: Blob): void {
  const url = URL.createObjectURL(blob);
  const a = document.createElement("a");
  a.href = url;
  a.download = fileName;
  a.rel = "noopener";
  a.style.display = "none";
  document.body.appendChild(a);
  try {
    a.click();
  } finally {
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), revokeAfterMs);
  }
}

/** Offers a text as a download (JSON by default). */
export function downloadText(fileName: string, text: string, type = "application/json"): void {
  downloadBlob(fileName, new Blob([text], { type }));
}
