// The Stalker Preferences sub-tab: how the movies and series of Stalker
// portals load. The settings model clamps what it stores (page concurrency
// 1 to 12, cache 0 to one week), so the controls offer only what it keeps.
import { useId } from 'react';
import { useTranslation } from 'react-i18next';
import { useSettingsStore } from '../../common/settings/useSettingsStore';

const PAGE_CONCURRENCY = Array.from({ length: 12 }, (_, at) => at + 1);
// Minutes; 0 refreshes a category every time it is opened.
const CACHE_MINUTES = [0, 1, 5, 15, 30, 60, 180, 360, 720, 1440, 10080];

export function StalkerPreferences() {
  const { t } = useTranslation();
  const ids = useId();
  const concurrency = useSettingsStore((state) => state.stalkerVodPageConcurrency);
  const cacheMinutes = useSettingsStore((state) => state.stalkerCategoryCacheMinutes);
  const serverSearch = useSettingsStore((state) => state.stalkerServerSearchEnabled);
  const store = useSettingsStore.getState;
  const choices = CACHE_MINUTES.includes(cacheMinutes) ? CACHE_MINUTES : [...CACHE_MINUTES, cacheMinutes].sort((a, b) => a - b);
  const minutesLabel = (minutes: number) =>
    minutes === 0
      ? t('settings:sources.stalkerPrefs.cacheAlwaysRefresh')
      : minutes % 60 === 0
        ? t('time:durationH', { hours: minutes / 60 })
        : minutes > 60
          ? t('time:durationHM', { hours: Math.floor(minutes / 60), minutes: minutes % 60 })
          : t('time:durationM', { minutes });

  return (
    <div className="sources-refresh stalker-prefs">
      <h3 className="settings-tab-title">{t('settings:sources.stalkerPrefs.title')}</h3>
      <p className="sources-hint">{t('settings:sources.stalkerPrefs.desc')}</p>
      <div className="sources-field">
        <label htmlFor={`${ids}-pages`}>{t('settings:sources.stalkerPrefs.pageConcurrency')}</label>
        <select
          id={`${ids}-pages`}
          value={String(concurrency)}
          aria-describedby={`${ids}-pages-hint`}
          onChange={(event) => store().setStalkerVodPageConcurrency(Number(event.target.value))}
        >
          {PAGE_CONCURRENCY.map((n) => (
            <option key={n} value={n}>
              {n}
            </option>
          ))}
        </select>
        <small className="sources-hint" id={`${ids}-pages-hint`}>
          {t('settings:sources.stalkerPrefs.pageConcurrencyDesc')}
        </small>
      </div>
      <div className="sources-field">
        <label htmlFor={`${ids}-cache`}>{t('settings:sources.stalkerPrefs.categoryCache')}</label>
        <select
          id={`${ids}-cache`}
          value={String(cacheMinutes)}
          aria-describedby={`${ids}-cache-hint`}
          onChange={(event) => store().setStalkerCategoryCacheMinutes(Number(event.target.value))}
        >
          {choices.map((minutes) => (
            <option key={minutes} value={minutes}>
              {minutesLabel(minutes)}
            </option>
          ))}
        </select>
        <small className="sources-hint" id={`${ids}-cache-hint`}>
          {t('settings:sources.stalkerPrefs.categoryCacheDesc')}
        </small>
      </div>
      <label className="sources-check">
        <input
          type="checkbox"
          checked={serverSearch === true}
          aria-describedby={`${ids}-search-hint`}
          onChange={(event) => store().setStalkerServerSearchEnabled(event.target.checked)}
        />
        <span>
          {t('settings:sources.stalkerPrefs.serverSearch')}
          <small className="sources-hint" id={`${ids}-search-hint`}>
            {t('settings:sources.stalkerPrefs.serverSearchDesc')}
          </small>
        </span>
      </label>
      <div className="stalker-prefs-cons" role="note" aria-labelledby={`${ids}-cons`}>
        <strong id={`${ids}-cons`}>{t('settings:sources.stalkerPrefs.serverSearchConsTitle')}</strong>
        <p>{t('settings:sources.stalkerPrefs.serverSearchCons')}</p>
      </div>
    </div>
  );
}
