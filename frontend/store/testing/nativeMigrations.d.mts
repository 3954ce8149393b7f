/** The history cache's migrations, in order, as the program registers them. */
export function nativeMigrations(): string[];
