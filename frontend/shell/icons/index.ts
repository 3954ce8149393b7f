export { Icon, drawShapes, type IconProps } from "./Icon";
export { artworkIcons, type ArtworkIcon } from "./artwork-icons";
export { lineIcons } from "./line-icons";
export type { Shape } from "./shapes";
