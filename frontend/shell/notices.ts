// The licences of the packages the program is built from, loaded on demand
// (the file is generated when the page is built).

export interface NoticePackage {
  name: string;
  version: string;
  licence: string;
}

export interface Notices {
  generated: string;
  frontend: NoticePackage[];
  native: NoticePackage[];
  licences: Record<string, string>;
}

export async function loadNotices(): Promise<Notices> {
  const mod = await import("./notices/notices.json");
  return mod.default as Notices;
}
