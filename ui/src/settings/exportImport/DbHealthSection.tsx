// The database health check; its texts are fixed English ones.
import { useState } from 'react';
import { checkDbHealth, formatSize, healthWarning, type DbHealth } from './dbHealth';

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

export function DbHealthSection({ onError }: { onError(text: string): void }) {
  const [checking, setChecking] = useState(false);
  const [health, setHealth] = useState<DbHealth | null>(null);

  const check = async () => {
    setChecking(true);
    setHealth(null);
    try {
      setHealth(await checkDbHealth());
    } catch (error) {
      onError(errorText(error));
    } finally {
      setChecking(false);
    }
  };

  const warn = health !== null && healthWarning(health);
  return (
    <section className="playback-card" aria-labelledby="export-import-health">
      <h4 className="playback-card-title" id="export-import-health">
        Database Health
      </h4>
      <p className="general-hint">
        Check the size and openability of the app database. A large database is normal with big EPG/VOD caches; this is informational.{' '}
      </p>
      <button type="button" className="general-btn" disabled={checking} onClick={() => void check()}>
        {checking ? 'Checking…' : 'Check database health'}
      </button>
      {health !== null && (
        <>
          <p className={`export-import-health${warn ? ' export-import-health--warn' : ''}`} data-testid="db-health-line">
            Database: <strong>{formatSize(health.db_size)}</strong>
            {'  ·  '}WAL: <strong>{formatSize(health.wal_size)}</strong>
            {'  ·  '}Opens:{' '}
            <span className={health.opens_ok ? 'export-import-yes' : 'export-import-no'}>{health.opens_ok ? 'yes' : 'no'}</span>
          </p>
          {warn && <p className="export-import-warning">A large or unopenable database was detected.</p>}
        </>
      )}
    </section>
  );
}
