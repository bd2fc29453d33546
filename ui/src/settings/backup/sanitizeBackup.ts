// A restored configuration must not name feeds it lacks: feed pins and global
// guide links are cut back to the sources and links the backup itself holds.
import { isServableEpgPin, keepLinkSourceIds } from '../../epg';

type Json = Record<string, unknown>;

export interface SanitizedBackup {
  epgChannelOverrides: unknown[];
  settings: Json;
  droppedPins: { streamId: unknown; pin: string }[];
  resetLinks: number;
  prunedSourceIds: string[];
}

const isObject = (value: unknown): value is Json => typeof value === 'object' && value !== null && !Array.isArray(value);
const idsOf = (list: unknown) =>
  new Set(
    (Array.isArray(list) ? list : [])
      .map((item) => (isObject(item) ? item.id : undefined))
      .filter((id): id is string => typeof id === 'string' && id !== ''),
  );

export function sanitizeBackupForRestore(backup: Json): SanitizedBackup {
  const settings: Json = isObject(backup.settings) ? { ...backup.settings } : {};
  const known = { sourceIds: idsOf(backup.sources), linkIds: idsOf(settings.globalEpgLinks) };

  const droppedPins: SanitizedBackup['droppedPins'] = [];
  const overrides = (Array.isArray(backup.epgChannelOverrides) ? backup.epgChannelOverrides : []).map((override) => {
    if (!isObject(override)) return override;
    const raw = override.epgSourceId ?? override.epg_source_id;
    const pin = typeof raw === 'string' ? raw.trim() : '';
    if (pin === '' || isServableEpgPin(pin, known)) return override;
    droppedPins.push({ streamId: override.streamId ?? override.stream_id, pin });
    const { epgSourceId: _camel, epg_source_id: _column, ...rest } = override;
    return rest;
  });

  let resetLinks = 0;
  let prunedSourceIds: string[] = [];
  if (Array.isArray(settings.globalEpgLinks)) {
    const reset = settings.globalEpgLinks.map((link) => {
      if (!isObject(link)) return link;
      const { lastSynced: _synced, lastSyncResult: _result, ...rest } = link;
      if ('lastSynced' in link || 'lastSyncResult' in link) resetLinks += 1;
      return rest;
    });
    const pruned = keepLinkSourceIds(reset, known.sourceIds);
    settings.globalEpgLinks = pruned.links;
    prunedSourceIds = pruned.removedIds;
  }
  return { epgChannelOverrides: overrides, settings, droppedPins, resetLinks, prunedSourceIds };
}
