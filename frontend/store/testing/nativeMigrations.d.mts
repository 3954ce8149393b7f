/**
 * The history cache's migrations, in order, as the program registers them.
 * `source`: the native file, when this module is not read from its own place (a bundle).
 */
export function nativeMigrations(source?: string): string[];
