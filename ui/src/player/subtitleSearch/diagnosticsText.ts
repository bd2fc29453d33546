// The texts the subtitle diagnostics dialog shows and copies. The desktop
// masks its own part of the support bundle; what the page adds around it
// (its activity log, file names, service addresses) passes through the
// page's redactor once more here, so no copied text carries a password, a
// key or an account path segment.
import { redactSecrets } from '../../common/redact';

export interface ActivityEntry {
  time: string;
  area: string;
  msg: string;
}

export interface SupportBundle {
  app_version?: string;
  os?: string;
  spawn_args?: unknown[];
  settings?: unknown;
  app_log_path?: string | null;
  app_log?: string;
  mpv_log_path?: string | null;
  mpv_log?: string;
  previous_mpv_log_path?: string | null;
  previous_mpv_log?: string;
}

export const activityLines = (entries: readonly ActivityEntry[]) =>
  redactSecrets(entries.map((entry) => `[${entry.time}] (${entry.area}) ${entry.msg}`).join('\n'));

/** "Copy All": the activity log and the player log under their headings. */
export function allLogsText(appLog: string, mpvLog: string, mpvPath: string): string {
  return redactSecrets(['=== App / JS log ===', appLog, '', `=== MPV log (${mpvPath}) ===`, mpvLog].join('\n'));
}

const pathOrMissing = (path: string | null | undefined) => (typeof path === 'string' && path !== '' ? path : 'not found');
const orEmpty = (text: string | undefined) => (typeof text === 'string' && text !== '' ? text : '(empty)');

/** The support bundle as it is copied for a support request. */
export function supportBundleText(bundle: SupportBundle, appLog: string): string {
  const args = Array.isArray(bundle.spawn_args) ? bundle.spawn_args.map(String) : [];
  return redactSecrets(
    [
      `Zelmo support bundle — app ${bundle.app_version ?? '?'} on ${bundle.os ?? '?'}`,
      '',
      `=== Engine command line (${args.length} args) ===`,
      ...args,
      '',
      '=== Effective playback settings ===',
      JSON.stringify(bundle.settings ?? {}, null, 2),
      '',
      `=== App log (${pathOrMissing(bundle.app_log_path)}) ===`,
      orEmpty(bundle.app_log),
      '',
      `=== MPV log (${pathOrMissing(bundle.mpv_log_path)}) ===`,
      orEmpty(bundle.mpv_log),
      '',
      `=== MPV log, previous engine start (${pathOrMissing(bundle.previous_mpv_log_path)}) ===`,
      orEmpty(bundle.previous_mpv_log),
      '',
      '=== App / JS log (this session) ===',
      appLog,
    ].join('\n'),
  );
}
