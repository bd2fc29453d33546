// What plays, as the Discord presence shows it: for an on-demand item its
// title over the episode label, "Movie · year" or its episode text; for a
// live channel the programme airing now over the channel name (with the
// programme's times as the time bar), else the channel name over "Live TV".
import i18next from 'i18next';
import { toTimeMs, type ProgramRow } from '../epg';
import type { NowPlayingInput } from '../discord';
import type { CatchupInfo, VodRequest } from './playbackItems';

const SEASON_EPISODE = /^s\d+\s*e\d+$/i;
const EPISODE_WORD = /^episode\s*\d+$/i;

function pad2(value: number): string {
  return String(value).padStart(2, '0');
}

function known(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value);
}

/** "S01E02 - <episode text>", the episode text cleaned of the title and of bare numbering. */
export function episodeLabel(item: VodRequest): string {
  const numbers = known(item.seasonNum) && known(item.episodeNum) ? `S${pad2(item.seasonNum)}E${pad2(item.episodeNum)}` : '';
  const title = (item.title ?? '').trim().toLowerCase();
  const raw = typeof item.episodeInfo === 'string' ? item.episodeInfo.trim() : '';
  const parts = raw
    .split(/\s*[-·:]\s*/)
    .map((part) => part.trim())
    .filter((part) => part !== '' && part.toLowerCase() !== title && !SEASON_EPISODE.test(part) && !EPISODE_WORD.test(part));
  const text = parts.join(' - ');
  if (numbers !== '' && text !== '') return `${numbers} - ${text}`;
  if (numbers !== '') return numbers;
  if (text !== '') return text;
  if (raw !== '' && (SEASON_EPISODE.test(raw) || EPISODE_WORD.test(raw))) return raw;
  return i18next.t('discord:series');
}

function yearOf(item: VodRequest): string | undefined {
  const year = item.year;
  if ((typeof year === 'string' && year.trim() !== '') || known(year)) return String(year).trim();
  return undefined;
}

function isEpisode(item: VodRequest): boolean {
  return item.type === 'series' || known(item.seasonNum) || (typeof item.episodeInfo === 'string' && item.episodeInfo.trim() !== '');
}

function firstAddress(...values: unknown[]): string | undefined {
  for (const value of values) if (typeof value === 'string' && value.trim() !== '') return value;
  return undefined;
}

/** The subtitle of an on-demand item. */
export function vodSubtitle(item: VodRequest): string | undefined {
  const year = yearOf(item);
  if (isEpisode(item)) return episodeLabel(item);
  if (item.type === 'movie') return year !== undefined ? i18next.t('discord:movieYear', { year }) : i18next.t('discord:movie');
  const episodeText = typeof item.episodeInfo === 'string' && item.episodeInfo.trim() !== '' ? item.episodeInfo : undefined;
  return episodeText ?? year;
}

export interface PresenceSources {
  /** A title is loaded and started; false withdraws the presence. */
  loaded: boolean;
  paused: boolean;
  vodInfo: VodRequest | null;
  channelName: string | null;
  catchup: CatchupInfo | null;
  programme: Pick<ProgramRow, 'title' | 'start' | 'end'> | null;
  position: number;
  duration: number;
}

export function nowPlayingPresenceInput(s: PresenceSources): NowPlayingInput {
  const timing = { positionSec: s.position, durationSec: s.duration };
  if (s.vodInfo !== null) {
    const item = s.vodInfo;
    return {
      playing: s.loaded,
      paused: s.paused,
      title: firstAddress(item.title) ?? 'VOD',
      subtitle: vodSubtitle(item),
      posterUrl: firstAddress(item.posterUrl, item.logoUrl, item.backdropUrl),
      ...timing,
    };
  }
  if (s.channelName === null) return { playing: false, paused: s.paused };
  const programmeTitle = s.catchup !== null ? s.catchup.programTitle : (s.programme?.title ?? '');
  const base = programmeTitle
    ? { title: programmeTitle, subtitle: s.channelName }
    : { title: s.channelName, subtitle: i18next.t('nav:items.liveTv') };
  if (s.catchup !== null) return { playing: s.loaded, paused: s.paused, ...base, ...timing };
  const start = Math.floor(toTimeMs(s.programme?.start) / 1000);
  const end = Math.floor(toTimeMs(s.programme?.end) / 1000);
  const window = programmeTitle && Number.isFinite(start) && Number.isFinite(end) && end > start ? { startTs: start, endTs: end } : {};
  return { playing: s.loaded, paused: s.paused, ...base, positionSec: 0, durationSec: 0, ...window };
}
