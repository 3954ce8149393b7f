import { createElement, type ReactNode, type SVGProps } from "react";
import { artworkIcons } from "./artwork-icons";
import { lineIcons } from "./line-icons";
import type { Shape } from "./shapes";

export type IconProps = { name: string; size?: number } & Omit<SVGProps<SVGSVGElement>, "name">;

/** The React elements of an icon drawing. */
export function drawShapes(shapes: readonly Shape[], prefix = ""): ReactNode[] {
  return shapes.map((shape, i) => {
    const [tag, attrs, children] = shape as unknown as [string, Record<string, unknown>, readonly Shape[] | undefined];
    const key = `${prefix}${i}`;
    return createElement(tag, { key, ...attrs }, children ? drawShapes(children, `${key}.`) : undefined);
  });
}

/**
 * Draws an icon by name: one of the product's marks, else a line icon on the 24-unit
 * grid. An unknown name draws an empty frame. Further SVG attributes override the
 * defaults (a width and height given override `size` for that axis).
 */
export function Icon({ name, size = 16, ...rest }: IconProps) {
  const art = Object.prototype.hasOwnProperty.call(artworkIcons, name) ? artworkIcons[name] : undefined;
  if (art) {
    return (
      <svg
        width={size}
        height={size}
        viewBox={art.viewBox}
        fill="currentColor"
        stroke="currentColor"
        strokeWidth={0.65}
        strokeLinejoin="round"
        strokeLinecap="round"
        aria-hidden="true"
        {...rest}
      >
        {drawShapes(art.body)}
      </svg>
    );
  }
  const shapes = Object.prototype.hasOwnProperty.call(lineIcons, name) ? lineIcons[name] : undefined;
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={2}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      {...rest}
    >
      {shapes ? drawShapes(shapes) : null}
    </svg>
  );
}
