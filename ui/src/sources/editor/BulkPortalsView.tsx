// Several portals added at once from a pasted list: each address followed by
// its MAC addresses (the first the primary, the rest backups). The list
// shows what was understood as the user types; every address is checked
// before any portal is stored, so a refused one adds none.
import { useId, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { Source } from '../../common/settings/source';
import { bulkPortalSources, parseBulkPortals } from './sourceImport';

export interface BulkPortalsViewProps {
  count: number;
  /** Checks every source, then stores them all; answers the refusal text, or null once stored. */
  onAdd(sources: Source[]): Promise<string | null>;
  onCancel(): void;
}

export function BulkPortalsView({ count, onAdd, onCancel }: BulkPortalsViewProps) {
  const { t } = useTranslation();
  const ids = useId();
  const [text, setText] = useState('');
  const [refusal, setRefusal] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const portals = useMemo(() => parseBulkPortals(text), [text]);

  const add = async () => {
    if (portals.length === 0 || saving) return;
    setSaving(true);
    try {
      setRefusal(await onAdd(bulkPortalSources(portals, count)));
    } finally {
      setSaving(false);
    }
  };

  return (
    <div className="source-form source-bulk" role="group" aria-labelledby={`${ids}-title`}>
      <h3 className="settings-tab-title" id={`${ids}-title`}>
        {t('settings:sources.bulkStalkerTitle')}
      </h3>
      <p className="sources-hint" id={`${ids}-desc`}>
        {t('settings:sources.bulkStalkerDesc')}
      </p>
      <textarea
        className="source-bulk-text"
        aria-labelledby={`${ids}-title`}
        aria-describedby={`${ids}-desc`}
        rows={9}
        spellCheck={false}
        autoFocus
        value={text}
        placeholder={t('settings:sources.bulkStalkerPlaceholder')}
        onChange={(event) => {
          setText(event.target.value);
          setRefusal(null);
        }}
      />
      {portals.length === 0 ? (
        text.trim() !== '' && <p className="sources-hint">{t('settings:sources.bulkStalkerNoEntries')}</p>
      ) : (
        <div className="source-bulk-found">
          <p>{t('settings:sources.bulkStalkerDetected', { count: portals.length })}</p>
          <ul aria-label={t('settings:sources.bulkStalkerDetected', { count: portals.length })}>
            {portals.map((portal, at) => (
              <li key={at}>
                <span className="source-name">{portal.url}</span> <code>{portal.macs[0]}</code>
                {portal.macs.length > 1 && <small className="sources-hint"> {t('settings:sources.bulkStalkerBackupsCount', { count: portal.macs.length - 1 })}</small>}
              </li>
            ))}
          </ul>
        </div>
      )}
      {refusal !== null && (
        <div className="source-form-refusal" role="alert">
          {refusal}
        </div>
      )}
      <div className="source-form-actions">
        <button type="button" className="source-secondary-btn" onClick={onCancel}>
          {t('common:cancel')}
        </button>
        <button type="button" className="sources-add-btn" disabled={portals.length === 0 || saving} onClick={() => void add()}>
          {t('settings:sources.bulkStalkerAddBtn', { count: portals.length })}
        </button>
      </div>
    </div>
  );
}
