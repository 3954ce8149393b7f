// The one page start of the browser benchmarks: the benchmark folder's page.tsx,
// which openBenchPage aliases as "bench-page".
import "bench-page";
