// The guide's resolution filter: the stored quality label of each listed
// channel (the `channelMetadata` rows that probes and the player wrote) and
// which channels a chosen class keeps.
import { db } from '../data/database';
import { qualityLabelMatchesFilter } from '../probe';

export const RESOLUTION_FILTERS = ['all', '4k', 'fhd', 'hd', 'sd'] as const;
export type ResolutionFilter = (typeof RESOLUTION_FILTERS)[number];

const NO_LABELS: ReadonlyMap<string, string> = new Map();

/** The quality labels of the given channels, read in one statement; channels without a row are absent. */
export async function loadQualityLabels(streamIds: readonly string[]): Promise<ReadonlyMap<string, string>> {
  if (streamIds.length === 0) return NO_LABELS;
  const rows = await db.query<{ stream_id: string; quality_label: string | null }>(
    'SELECT m.stream_id, m.quality_label FROM json_each($1) AS i JOIN channelMetadata m ON m.stream_id = i.value',
    [JSON.stringify(streamIds)],
  );
  const labels = new Map<string, string>();
  for (const row of rows) if (typeof row.quality_label === 'string' && row.quality_label !== '') labels.set(row.stream_id, row.quality_label);
  return labels;
}

/** "all" keeps every channel; a class keeps only the channels whose stored label falls in it. */
export function filterByResolution<T extends { stream_id: string }>(channels: readonly T[], labels: ReadonlyMap<string, string>, filter: ResolutionFilter): readonly T[] {
  if (filter === 'all') return channels;
  return channels.filter((channel) => {
    const label = labels.get(channel.stream_id);
    return label !== undefined && qualityLabelMatchesFilter(label, filter);
  });
}
