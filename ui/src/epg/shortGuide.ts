// Where the portal's short guide for the channels in view comes from. The
// portal guide's module sets `run`; until it does the guide fetches nothing.
import type { Source } from '../common/settings/source';

/** A channel whose short guide is wanted: its stream id and the portal's own id in it. */
export interface ShortGuideChannel {
  stream_id: string;
  source_id?: string | null;
  name?: string | null;
}

/**
 * Fetches the short guide of a portal source's channels for the guide's
 * category, reporting (completed, total) as it goes; answers the programmes
 * stored. It waits on its own while a channel is being tuned.
 */
export type ShortGuideRun = (
  source: Source,
  channels: readonly ShortGuideChannel[],
  categoryKey: string,
  onProgress: (completed: number, total: number) => void,
) => Promise<number>;

export const stalkerShortGuide: { run?: ShortGuideRun } = {};

/** Whether the guide asks a source for short guides: a portal with a MAC whose short guide is not turned off. */
export function servesShortGuide(source: Source): boolean {
  return source.type === 'stalker' && typeof source.mac === 'string' && source.mac.trim() !== '' && source.disable_short_epg !== true;
}
