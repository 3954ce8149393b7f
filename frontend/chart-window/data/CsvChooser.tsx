// The chart's hidden CSV file chooser, opened by the Data tab, the empty state and the menu.

import { memo } from "react";
import type { ChartDataTools } from "./useChartData";

export const CsvChooser = memo(function CsvChooser({ chooser }: { chooser: ChartDataTools["chooser"] }) {
  return (
    <input
      ref={chooser.ref}
      type="file"
      accept=".csv,text/csv"
      hidden
      aria-hidden="true"
      tabIndex={-1}
      data-csv-chooser=""
      onChange={chooser.onChange}
    />
  );
});
