// The Global User-Agent sub-tab: the user agent sent for every source that
// has none of its own. The text is written when the user leaves the field or
// presses Enter, so typing does not write the settings file on each key.
import { useEffect, useId, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { SettingsScreenProps } from '../../common/settings/settingsScreen';

export function GlobalUserAgent({ overlay }: Pick<SettingsScreenProps, 'overlay'>) {
  const { t } = useTranslation();
  const id = useId();
  const stored = (overlay.values as unknown as Record<string, unknown>).globalLiveTvUserAgent;
  const saved = typeof stored === 'string' ? stored : '';
  const [draft, setDraft] = useState(saved);
  useEffect(() => setDraft(saved), [saved]);

  const commit = () => {
    const next = draft.trim();
    if (next !== saved) overlay.change('globalLiveTvUserAgent', next);
  };

  return (
    <div className="sources-refresh">
      <h3 className="settings-tab-title">{t('settings:sources.globalUserAgent')}</h3>
      <p className="sources-hint">{t('settings:sources.globalUaDesc')}</p>
      <div className="sources-field">
        <label htmlFor={id}>{t('settings:sources.uaString')}</label>
        <input
          id={id}
          type="text"
          value={draft}
          placeholder={t('settings:sources.uaPlaceholderEx')}
          onChange={(event) => setDraft(event.target.value)}
          onBlur={commit}
          onKeyDown={(event) => {
            if (event.key === 'Enter') commit();
          }}
        />
        <small className="sources-hint">
          {t('settings:sources.uaFallbackHintPre')}
          <code>{t('settings:sources.uaFallbackHintCode')}</code>
          {t('settings:sources.uaFallbackHintPost')}
        </small>
      </div>
    </div>
  );
}
