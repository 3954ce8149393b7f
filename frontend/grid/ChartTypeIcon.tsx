import { drawShapes } from "../shell/icons";
import { chartTypeIcons, genericChartIcon } from "./chartTypeIcons";
import type { ChartTypeId } from "./series/chartTypes";

/** The 16 × 16 line drawing of a chart type; a generic chart for an unknown id. */
export function ChartTypeIcon({ id, size = 16 }: { id: string; size?: number }) {
  const shapes = Object.prototype.hasOwnProperty.call(chartTypeIcons, id)
    ? chartTypeIcons[id as ChartTypeId]
    : genericChartIcon;
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 16 16"
      fill="none"
      stroke="currentColor"
      strokeWidth={1.1}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      data-chart-icon={id}
    >
      {drawShapes(shapes)}
    </svg>
  );
}
