// Where the About tab's link buttons lead, and how a link is opened: only a
// web address, and only in the user's browser.

export const ABOUT_LINKS = [
  { id: 'github', labelKey: 'settings:about.github', url: 'https://github.com/vantrel/vantrel' },
  { id: 'documentation', labelKey: 'settings:about.documentation', url: 'https://github.com/vantrel/vantrel/wiki' },
  { id: 'discord', labelKey: 'settings:about.discord', url: 'https://discord.gg/vantrel' },
] as const;

/** True for an http or https address, the only kind the browser is asked to open. */
export function isWebAddress(url: string): boolean {
  try {
    const { protocol } = new URL(url);
    return protocol === 'http:' || protocol === 'https:';
  } catch {
    return false;
  }
}

export interface YtDlpShown {
  path: string | null;
  version: string | null;
}

/** What `ytdlp_info` answered, as shown: nothing when it was not found. */
export function ytdlpShown(answer: unknown): YtDlpShown {
  const { found, path, version } = (answer ?? {}) as { found?: unknown; path?: unknown; version?: unknown };
  if (found !== true) return { path: null, version: null };
  return { path: typeof path === 'string' ? path : null, version: typeof version === 'string' ? version : null };
}

export type YtDlpOutcome =
  | { kind: 'upToDate' | 'updated'; version: string; shown?: YtDlpShown }
  | { kind: 'notSupported' }
  | { kind: 'error'; message: string };

/** The line shown after `update_ytdlp` answered, by its status. */
export function ytdlpOutcome(answer: unknown): YtDlpOutcome {
  const { status, version, path, message } = (answer ?? {}) as Record<string, unknown>;
  const versionText = typeof version === 'string' ? version : '';
  if (status === 'upToDate') return { kind: 'upToDate', version: versionText };
  if (status === 'updated') {
    return { kind: 'updated', version: versionText, shown: { path: typeof path === 'string' ? path : null, version: versionText || null } };
  }
  if (status === 'notSupported') return { kind: 'notSupported' };
  return { kind: 'error', message: typeof message === 'string' && message !== '' ? message : String(status) };
}
