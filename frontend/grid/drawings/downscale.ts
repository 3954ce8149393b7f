// Pictures dropped on a chart are stored inside the layout as data URLs, so they
// are scaled down first: a PNG within 512 px when that is small enough, else JPEGs
// at falling sizes and qualities until one fits the stored size limit.

export const storedPictureMaxPx = 512;
export const storedPictureMaxChars = 512 * 1024;
const jpegSizes = [512, 384, 256] as const;
const jpegQualities = [0.85, 0.7, 0.55] as const;

export interface StoredPicture {
  readonly src: string;
  readonly width: number;
  readonly height: number;
}

/** Draws the picture at a size and encodes it: a data URL. */
export type PictureEncoder = (
  width: number,
  height: number,
  type: "image/png" | "image/jpeg",
  quality?: number,
) => string;

/** A size fitted within max × max, never enlarged, each side at least 1 px. */
export function fitWithin(width: number, height: number, max: number): { width: number; height: number } {
  const k = Math.min(1, max / Math.max(1, width), max / Math.max(1, height));
  return { width: Math.max(1, Math.round(width * k)), height: Math.max(1, Math.round(height * k)) };
}

/** The first encoding that fits: PNG within 512 px, then JPEG at 512/384/256 px and 0.85/0.7/0.55; null when none does. */
export function downscaleWith(width: number, height: number, encode: PictureEncoder): StoredPicture | null {
  const png = fitWithin(width, height, storedPictureMaxPx);
  const src = encode(png.width, png.height, "image/png");
  if (src.length <= storedPictureMaxChars) return { src, ...png };
  for (const size of jpegSizes) {
    const fit = fitWithin(width, height, size);
    for (const q of jpegQualities) {
      const jpeg = encode(fit.width, fit.height, "image/jpeg", q);
      if (jpeg.length <= storedPictureMaxChars) return { src: jpeg, ...fit };
    }
  }
  return null;
}

/** Decodes a dropped image file and scales it for storage; null when it cannot be decoded or made small enough. */
export async function downscalePlacedImage(file: Blob): Promise<StoredPicture | null> {
  let image: ImageBitmap;
  try {
    image = await createImageBitmap(file);
  } catch {
    return null;
  }
  try {
    const canvas = document.createElement("canvas");
    const ctx = canvas.getContext("2d");
    if (!ctx) return null;
    const out = downscaleWith(image.width, image.height, (w, h, type, quality) => {
      canvas.width = w;
      canvas.height = h;
      ctx.clearRect(0, 0, w, h);
      ctx.drawImage(image, 0, 0, w, h);
      return canvas.toDataURL(type, quality);
    });
    if (!out)
      console.warn(`A dropped picture of ${image.width} × ${image.height} px stays above the stored size limit.`);
    return out;
  } finally {
    image.close();
  }
}
