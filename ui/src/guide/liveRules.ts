// The rules of the Live TV page that need no screen: which channels a filter
// keeps, the letter jumper's buckets, what the channel area and the search
// results show, what a search card says, and the rectangle the desktop places
// the preview video in.
import { type ChannelRow, displayName, textMatches } from '../live';
import { toTimeMs } from '../epg';

/** With no category chosen, a library above this many channels is not listed. */
export const ALL_CHANNELS_LIMIT = 10_000;

export const hasCatchup = (channel: ChannelRow) => channel.tv_archive === true || channel.tv_archive === 1 || channel.tv_archive === '1';

export interface ChannelFilters {
  text: string;
  catchupOnly: boolean;
}

/** The text filter (name, alias and number), then the catch-up filter. */
export function filterChannels<T extends ChannelRow>(channels: readonly T[], filters: ChannelFilters): T[] {
  const text = filters.text.trim();
  return channels.filter((channel) => {
    if (text !== '') {
      const haystack = [channel.name ?? '', channel.alias ?? '', channel.channel_num ?? ''].join(' ');
      if (!textMatches(haystack, text)) return false;
    }
    return !filters.catchupOnly || hasCatchup(channel);
  });
}

export const LETTERS: readonly string[] = ['#', ...'ABCDEFGHIJKLMNOPQRSTUVWXYZ'];

/** The jumper letter a name files under: its first letter without accents, else "#". */
export function letterBucket(name: string): string {
  const first = name.trim().normalize('NFD').replace(/[\u0300-\u036f]/g, '').charAt(0).toUpperCase();
  return first >= 'A' && first <= 'Z' && first.length === 1 ? first : '#';
}

/** The first index of each letter's bucket in the list. */
export function letterIndex(channels: readonly ChannelRow[]): Map<string, number> {
  const first = new Map<string, number>();
  channels.forEach((channel, index) => {
    const letter = letterBucket(displayName(channel));
    if (!first.has(letter)) first.set(letter, index);
  });
  return first;
}

/** Whether the category-less list is too long to draw. */
export const tooManyToList = (categoryKey: string | null, libraryCount: number) => (categoryKey === null || categoryKey === '') && libraryCount > ALL_CHANNELS_LIMIT;

/**
 * What the guide's channel area shows: "loading" until the list has answered for the chosen category (an earlier
 * list's channels or an empty first value say nothing about it), "empty" when the answer holds no channel,
 * "no-matches" when the filters hide every channel of it, else the list.
 */
export type GuideListState = 'loading' | 'empty' | 'no-matches' | 'list';

export function guideListState(answered: boolean, listed: number, shown: number): GuideListState {
  if (!answered) return 'loading';
  if (listed === 0) return 'empty';
  return shown === 0 ? 'no-matches' : 'list';
}

export type SearchTab = 'channels' | 'live' | 'upcoming';

export interface SearchTabCount {
  tab: SearchTab;
  count: number;
  /** The tab's results answer the current search. */
  answered: boolean;
}

/**
 * The tab the search results open on, given the scope's tabs in their order. A tab the user picked while this
 * search is on stays. Otherwise, once every tab has answered, the first with results, else the first tab; while some
 * are still searching, the tab settled on before (`settled`), else the first, so the view never hops between
 * two tabs that both have results.
 */
export function searchTabFor(tabs: readonly SearchTabCount[], picked: SearchTab | null, settled: SearchTab | null): SearchTab {
  const offered = (tab: SearchTab | null): tab is SearchTab => tab !== null && tabs.some((t) => t.tab === tab);
  if (offered(picked)) return picked;
  const first = tabs[0]?.tab ?? 'channels';
  if (tabs.every((t) => t.answered)) return tabs.find((t) => t.count > 0)?.tab ?? first;
  return offered(settled) ? settled : first;
}

export interface TimedProgram {
  start: string | number | Date;
  end: string | number | Date;
}

export interface RecordingMark {
  channelId: string;
  programStartTime: number;
  programEndTime: number;
  isRecording: boolean;
  isScheduled: boolean;
}

export type CardBadge = 'REC' | 'SCHEDULED' | 'LIVE' | 'UPCOMING';

export function searchCardBadge(program: TimedProgram, streamId: string, marks: readonly RecordingMark[], now: number): CardBadge {
  const start = toTimeMs(program.start) / 1000;
  const end = toTimeMs(program.end) / 1000;
  const overlapping = marks.filter((m) => m.channelId === streamId && m.programStartTime <= end && m.programEndTime >= start);
  if (overlapping.some((m) => m.isRecording)) return 'REC';
  if (overlapping.some((m) => m.isScheduled)) return 'SCHEDULED';
  return toTimeMs(program.start) <= now && now < toTimeMs(program.end) ? 'LIVE' : 'UPCOMING';
}

/** The programmes a search card row shows: not ended, the one on air first, then by start, four at most. */
export function searchCardPrograms<T extends TimedProgram>(programs: readonly T[], now: number): T[] {
  const open = programs.filter((p) => toTimeMs(p.end) > now);
  const live = open.find((p) => toTimeMs(p.start) <= now);
  const rest = open.filter((p) => p !== live).sort((a, b) => toTimeMs(a.start) - toTimeMs(b.start));
  return (live === undefined ? rest : [live, ...rest]).slice(0, 4);
}

export interface DurationText {
  key: 'hoursMinutes' | 'hours' | 'minutes' | 'underMinute';
  hours: number;
  minutes: number;
  left: boolean;
}

/** While live the time left (at least one minute), otherwise the length. */
export function searchCardDuration(program: TimedProgram, now: number): DurationText {
  const start = toTimeMs(program.start);
  const end = toTimeMs(program.end);
  const live = start <= now && now < end;
  const totalMinutes = live ? Math.max(1, Math.round((end - now) / 60_000)) : (end - start) / 60_000;
  if (!live && totalMinutes < 1) return { key: 'underMinute', hours: 0, minutes: 0, left: false };
  const whole = Math.round(totalMinutes);
  const hours = Math.floor(whole / 60);
  const minutes = whole % 60;
  const key = hours > 0 && minutes > 0 ? 'hoursMinutes' : hours > 0 ? 'hours' : 'minutes';
  return { key, hours, minutes, left: live };
}

export interface Rect {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** The rectangle in device pixels, as the desktop places the video. */
export function physicalRect(rect: Rect, ratio: number): { x: number; y: number; width: number; height: number } {
  return { x: Math.round(rect.left * ratio), y: Math.round(rect.top * ratio), width: Math.round(rect.width * ratio), height: Math.round(rect.height * ratio) };
}

/** The preview width in the row layout: both parts at least 280 px wide. */
export function clampRowPreviewPercent(percent: number, containerWidth: number): number {
  if (containerWidth <= 560) return 50;
  const min = (280 / containerWidth) * 100;
  return Math.min(100 - min, Math.max(min, percent));
}

/**
 * A drag on the grid view's preview resizer: the horizontal movement, or the
 * vertical one at 16:9 when that is larger, as a percentage of the container,
 * kept between 20 and 80.
 */
export function draggedPreviewPercent(start: number, dx: number, dy: number, containerWidth: number): number {
  const vertical = (dy * 16) / 9;
  const move = Math.abs(vertical) > Math.abs(dx) ? vertical : dx;
  return Math.min(80, Math.max(20, start + (move / containerWidth) * 100));
}

/** The preview widths (percent) that leave the preview and the details beside it 280 px each. */
export function previewWidthBounds(containerWidth: number): { min: number; max: number } {
  if (!(containerWidth > 0)) return { min: 0, max: 100 };
  return { min: (280 / containerWidth) * 100, max: ((containerWidth - 280) / containerWidth) * 100 };
}

/** A width held to those bounds; a width that is no number stays as it is. */
export function clampPreviewWidth(percent: number, containerWidth: number): number {
  if (!Number.isFinite(percent)) return percent;
  const { min, max } = previewWidthBounds(containerWidth);
  return Math.min(max, Math.max(min, percent));
}

