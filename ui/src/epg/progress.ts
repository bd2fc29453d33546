// The one-line progress text of a feed being downloaded, parsed and stored.
import i18next from 'i18next';
import { syncText } from '../i18n/syncText';

/** A progress payload of a feed parse as the desktop sends it. */
export interface EpgProgressPayload {
  source_id: string;
  phase: string;
  bytes_downloaded?: number;
  total_bytes?: number | null;
  programs_parsed?: number;
  programs_matched?: number;
  programs_inserted?: number;
  estimated_remaining_seconds?: number | null;
}

const PHASES: Record<string, [string, string]> = {
  downloading: ['phaseDownloading', 'Downloading'],
  parsing: ['phaseParsingXml', 'Parsing XML'],
  inserting: ['phaseInsertingDb', 'Inserting to DB'],
  complete: ['phaseComplete', 'Complete'],
};

function count(value: number): string {
  const language = i18next.isInitialized ? i18next.language : undefined;
  try {
    return new Intl.NumberFormat(language).format(value);
  } catch {
    return new Intl.NumberFormat().format(value);
  }
}

const positive = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value) && value > 0;

/** "[Phase] 42% 1,000 programs parsed, 900 matched, 850 inserted (~2m remaining)", each part only when known. */
export function formatProgress(progress: EpgProgressPayload): string {
  const phase = PHASES[progress.phase];
  let text = `[${phase === undefined ? progress.phase : syncText(phase[0], phase[1])}]`;
  if (positive(progress.total_bytes)) {
    text += ` ${Math.round(((progress.bytes_downloaded ?? 0) / progress.total_bytes) * 100)}%`;
  }
  text += ` ${syncText('programsParsed', '{{count}} programs parsed', { count: count(progress.programs_parsed ?? 0) })}`;
  if (positive(progress.programs_matched)) {
    text += `, ${syncText('programsMatched', '{{count}} matched', { count: count(progress.programs_matched) })}`;
  }
  if (positive(progress.programs_inserted)) {
    text += `, ${syncText('programsInserted', '{{count}} inserted', { count: count(progress.programs_inserted) })}`;
  }
  if (positive(progress.estimated_remaining_seconds)) {
    const mins = Math.ceil(progress.estimated_remaining_seconds / 60);
    text += ` ${syncText('minutesRemaining', '(~{{mins}}m remaining)', { mins })}`;
  }
  return text;
}
