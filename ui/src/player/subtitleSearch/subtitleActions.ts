// What the subtitle dialog does with the player and the services: loading a
// file as a track and selecting it, and turning a SubSource or OpenSubtitles
// result into a file of the data folder's "subtitles" folder. Every step
// leaves a line in the subtitle activity log.
import i18next from 'i18next';
import { logSub } from '../../addons';
import { openDialog } from '../../bridge/dialog';
import { redactSecrets } from '../../common/redact';
import {
  downloadOpenSubtitle, downloadSubsourceZip, openSubtitleArchive, saveNamedSubtitle,
  type OpenSubtitle, type ZipSubtitleEntry,
} from '../../subtitles';
import { Bridge } from '../Bridge';
import { asTrackList } from '../tracks/trackDialogRules';
import type { PlayerTrack } from '../tracks/trackChoice';
import { downloadNamePart, episodeOfRelease, samePath } from './subtitleRules';

export const log = (area: string, message: string) => logSub(area, redactSecrets(message));

const LOOKS = 10;
const LOOK_MS = 150;
const wait = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

export async function loadTracks(): Promise<PlayerTrack[]> {
  return asTrackList(await Bridge.getTrackList().catch(() => [])).filter((track) => track.type === 'sub');
}

/** Adds the file as a subtitle track and selects it once the player lists it; the user's choice is kept. */
export async function loadSubtitleFile(filePath: string, title?: string, lang?: string): Promise<void> {
  log('load', `adding ${filePath}`);
  await Bridge.addSubtitleFile(filePath, 'select', title, lang);
  for (let look = 0; look < LOOKS; look += 1) {
    const track = (await loadTracks()).find((candidate) => candidate.external === true && samePath(candidate['external-filename'], filePath));
    if (track !== undefined) {
      await Bridge.setSubtitleTrack(track.id, { userInitiated: true });
      log('load', `selected track #${track.id}`);
      return;
    }
    await wait(LOOK_MS);
  }
  log('load', `NO matching external track found in ${LOOKS} polls — track added but not selected`);
}

export const LOCAL_FILE_DIALOG = {
  title: 'Select Subtitle File',
  multiple: false,
  filters: [{ name: 'Subtitle Files (*.srt, *.vtt, *.sub, *.ass, *.ssa)', extensions: ['srt', 'vtt', 'sub', 'ass', 'ssa', 'txt'] }],
};

/** Asks for a file on the disk and loads it; false when the user closed the dialog. */
export async function loadLocalFile(): Promise<boolean> {
  const picked = await openDialog(LOCAL_FILE_DIALOG);
  const path = Array.isArray(picked) ? picked[0] : picked;
  if (typeof path !== 'string' || path === '') return false;
  await loadSubtitleFile(path);
  return true;
}

/** One row of the results column, from either service. */
export interface ResultRow {
  id: string;
  release: string;
  episode: number | null;
  hd: boolean;
  fps: number | null;
  hearingImpaired: boolean;
  downloads: number | null;
  /** "★ 7.5" or "👍 12/14". */
  rating: string | null;
  language: string;
  openSubtitle?: OpenSubtitle;
}

const text = (value: unknown) => (typeof value === 'string' ? value : typeof value === 'number' ? String(value) : '');
const count = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) ? value : null);

export function subsourceRow(item: Record<string, unknown>, language: string): ResultRow {
  const release = Array.isArray(item.releaseInfo) ? text(item.releaseInfo[0]) : text(item.releaseInfo ?? item.release_info ?? item.releaseName);
  const rating = (item.rating ?? {}) as Record<string, unknown>;
  const good = count(rating.good);
  const total = count(rating.total);
  return {
    id: text(item.subtitleId ?? item.id),
    release,
    episode: episodeOfRelease(release),
    hd: false,
    fps: null,
    hearingImpaired: item.hearingImpaired === true || item.hi === true,
    downloads: count(item.downloads),
    rating: good !== null && total !== null ? `👍 ${good}/${total}` : null,
    language,
  };
}

export function openSubtitleRow(subtitle: OpenSubtitle): ResultRow {
  return {
    id: subtitle.id,
    release: subtitle.release,
    episode: subtitle.episodeNumber !== undefined && subtitle.episodeNumber > 0 ? subtitle.episodeNumber : episodeOfRelease(`${subtitle.release} ${subtitle.fileName}`),
    hd: subtitle.hd === true,
    fps: subtitle.fps ?? null,
    hearingImpaired: subtitle.hearingImpaired,
    downloads: subtitle.downloads,
    rating: subtitle.rating > 0 ? `★ ${subtitle.rating}` : null,
    language: subtitle.language,
    openSubtitle: subtitle,
  };
}

export type Outcome = { ok: true } | { ok: false; error: string };

export async function fetchOpenSubtitle(token: string, row: ResultRow): Promise<Outcome> {
  const subtitle = row.openSubtitle;
  if (subtitle === undefined) return { ok: false, error: i18next.t('subtitles:downloadFailed') };
  const answer = await downloadOpenSubtitle(token, subtitle.fileId);
  if (!answer.success) return { ok: false, error: answer.error || i18next.t('subtitles:downloadSubtitleFailed') };
  const ext = /\.vtt$/i.test(answer.fileName) ? 'vtt' : 'srt';
  const name = ['opensubtitles', downloadNamePart(subtitle.release || subtitle.fileName, 40), downloadNamePart(subtitle.language, 10), downloadNamePart(String(subtitle.fileId), 20)].join('__');
  const saved = await saveNamedSubtitle(`${name}.${ext}`, answer.content);
  log('os-download', `saved: ${saved.filePath} (${answer.content.length} chars)`);
  await loadSubtitleFile(saved.filePath);
  return { ok: true };
}

/** A downloaded SubSource archive whose entries wait for the user's choice. */
export interface PendingArchive {
  row: ResultRow;
  entries: ZipSubtitleEntry[];
  extract: ReturnType<typeof openSubtitleArchive>['extract'];
}

export async function fetchSubsourceArchive(key: string, row: ResultRow): Promise<{ ok: false; error: string } | { ok: true; archive: PendingArchive }> {
  const answer = await downloadSubsourceZip(key, row.id);
  if (!answer.success) return { ok: false, error: answer.error || i18next.t('subtitles:downloadFailed') };
  const archive = openSubtitleArchive(answer.data);
  log('subsource-download', `archive of ${row.id}: ${archive.entries.length} subtitle file(s)`);
  if (archive.entries.length === 0) return { ok: false, error: i18next.t('subtitles:noSubtitleFiles') };
  return { ok: true, archive: { row, entries: archive.entries, extract: archive.extract } };
}

const baseName = (path: string) => path.split(/[/\\]/).pop() ?? path;
export const entryBaseName = baseName;

export async function loadArchiveEntry(archive: PendingArchive, entry: ZipSubtitleEntry): Promise<Outcome> {
  const answer = await archive.extract(entry);
  if (!answer.success) return { ok: false, error: i18next.t('subtitles:extractZipFailed') };
  const ext = /\.vtt$/i.test(entry.fileName) ? 'vtt' : 'srt';
  const name = [
    'subsource',
    downloadNamePart(archive.row.release || 'subtitle', 40),
    downloadNamePart(baseName(entry.fileName).replace(/\.(srt|vtt)$/i, ''), 40),
    downloadNamePart(archive.row.language, 10),
    downloadNamePart(archive.row.id, 20),
  ].join('__');
  const saved = await saveNamedSubtitle(`${name}.${ext}`, answer.text);
  log('subsource-download', `saved: ${saved.filePath} (${answer.text.length} chars)`);
  await loadSubtitleFile(saved.filePath);
  return { ok: true };
}

/** The names of the two services, which are not translated. */
export const PROVIDER_NAMES = { subsource: 'SubSource', opensubtitles: 'OpenSubtitles' } as const;

/** The facts of a result after its release name: "HD · 25fps · CC · 310↓ · ★ 7.5". */
export function resultMeta(row: ResultRow): string {
  return [row.hd ? 'HD' : '', row.fps !== null ? `${row.fps}fps` : '', row.hearingImpaired ? 'CC' : '', row.downloads !== null ? `${row.downloads}↓` : '', row.rating ?? '']
    .filter((part) => part !== '')
    .join(' · ');
}

/** "12.3 KB" of a size in bytes. */
export const sizeText = (bytes: number) => `${(bytes / 1024).toFixed(1)} KB`;

/** "E02", "S1" and the like. */
export const episodeCode = (letter: 'E' | 'S', n: number) => `${letter}${letter === 'E' ? String(n).padStart(2, '0') : n}`;
