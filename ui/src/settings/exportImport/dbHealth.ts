// The library database's health line: sizes as the user reads them and when
// to warn. The thresholds sit well above a big guide and VOD cache, so the
// warning means something is off, not that the library is large.
import { invoke } from '../../bridge';

export interface DbHealth {
  db_size: number;
  wal_size: number;
  opens_ok: boolean;
}

export const DB_SIZE_WARNING = 1_500_000_000;
export const WAL_SIZE_WARNING = 250_000_000;

/** GB with two decimals from 1024³, MB with one from 1024², whole KB from 1024, else bytes. */
export function formatSize(bytes: number): string {
  if (bytes >= 1024 ** 3) return `${(bytes / 1024 ** 3).toFixed(2)} GB`;
  if (bytes >= 1024 ** 2) return `${(bytes / 1024 ** 2).toFixed(1)} MB`;
  if (bytes >= 1024) return `${(bytes / 1024).toFixed(0)} KB`;
  return `${bytes} B`;
}

export function healthWarning(health: DbHealth): boolean {
  return health.db_size > DB_SIZE_WARNING || health.wal_size > WAL_SIZE_WARNING || !health.opens_ok;
}

export function checkDbHealth(): Promise<DbHealth> {
  return invoke<DbHealth>('db_health');
}
