// "Channel Logo Caching": whether logos are kept on disk, how much and how
// long, what the cache holds now, and emptying it. A changed limit or
// lifetime prunes the cache at once, so the figures shown are the cache's.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { OverlayState } from '../../common/settings/settingsScreen';
import { emitAppEvent } from '../../common/pageEvents';
import { pageStorage } from '../../common/storage';
import { clearLogoCache, getLogoCacheStats, pruneLogoCache, resetLogoVerdicts, VERDICT_RESET_EVENT, type LogoCacheStats } from '../../epg';
import { SettingSwitch } from '../security/SettingSwitch';
import { Card, ChoiceField, numberOr } from './controls';
import { cacheUsagePercent, formatCacheBytes, pruneArguments } from './logoCacheFigures';
import { changeLiveTv, settingValue } from './values';

const TTL_DAYS = [7, 14, 30, 90, 0] as const;
/** Where an older release kept measured logo boxes; emptied with the cache. */
const LEGACY_CONTENT_BOX_KEY = 'zelmo.logo-contentbox.v1';

interface CacheChoice {
  enabled: boolean;
  maxMb: number;
  ttlDays: number;
}

export function LogoCacheSection({ overlay }: { overlay: OverlayState }) {
  const { t } = useTranslation();
  const { values } = overlay;
  const choice: CacheChoice = {
    enabled: settingValue(values, 'logoCacheEnabled') === true,
    maxMb: numberOr(settingValue(values, 'logoCacheMaxMb'), 250),
    ttlDays: numberOr(settingValue(values, 'logoCacheTtlDays'), 30),
  };
  const [stats, setStats] = useState<LogoCacheStats | null>(null);
  const [clearing, setClearing] = useState(false);
  const latest = useRef(0);

  const refresh = useCallback(async (next: CacheChoice) => {
    const asked = ++latest.current;
    const answer = await getLogoCacheStats(next.enabled, next.maxMb, next.ttlDays);
    // A slower answer to an older choice never overwrites the newer one.
    if (asked === latest.current) setStats(answer);
  }, []);

  const opening = useRef(choice);
  useEffect(() => {
    void refresh(opening.current);
  }, [refresh]);

  const update = async (key: keyof CacheChoice, value: boolean | number) => {
    const settingKey = { enabled: 'logoCacheEnabled', maxMb: 'logoCacheMaxMb', ttlDays: 'logoCacheTtlDays' }[key];
    changeLiveTv(overlay, settingKey, value);
    const next = { ...choice, [key]: value };
    if (next.enabled) {
      const prune = pruneArguments(next.maxMb, next.ttlDays);
      await pruneLogoCache(prune.maxBytes, prune.ttlDays);
    }
    await refresh(next);
  };

  const clear = async () => {
    setClearing(true);
    try {
      await clearLogoCache();
      await refresh(choice);
      try {
        pageStorage()?.removeItem(LEGACY_CONTENT_BOX_KEY);
      } catch {
        // A blocked storage holds nothing to remove.
      }
      resetLogoVerdicts();
      emitAppEvent(VERDICT_RESET_EVENT);
    } finally {
      setClearing(false);
    }
  };

  const usage = stats === null ? null : cacheUsagePercent(stats.total_bytes, choice.maxMb);
  return (
    <Card title={t('settings:livetv.logos.logoCaching')} hint={t('settings:livetv.logos.logoCachingSub')}>
      <SettingSwitch
        label={t('settings:livetv.logos.enableCaching')}
        hint={t('settings:livetv.logos.enableCachingSub')}
        checked={choice.enabled}
        onChange={(on) => void update('enabled', on)}
      />
      {choice.enabled && (
        <>
          <ChoiceField<number>
            label={t('settings:livetv.logos.maxCacheSize')}
            value={choice.maxMb}
            options={[
              { value: 100, label: t('settings:livetv.logos.mb100') },
              { value: 250, label: t('settings:livetv.logos.mb250') },
              { value: 500, label: t('settings:livetv.logos.mb500') },
              { value: 1000, label: t('settings:livetv.logos.gb1') },
              { value: 0, label: t('settings:livetv.logos.unlimited') },
            ]}
            onChange={(mb) => void update('maxMb', mb)}
          />
          <ChoiceField<number>
            label={t('settings:livetv.logos.cacheExpiration')}
            value={choice.ttlDays}
            options={TTL_DAYS.map((days) => ({ value: days, label: days === 0 ? t('settings:livetv.logos.never') : t('settings:livetv.logos.days', { count: days }) }))}
            onChange={(days) => void update('ttlDays', days)}
          />
        </>
      )}
      <div className="livetv-cache-stats" role="status" aria-label={t('settings:livetv.logos.cacheUsageStats')}>
        {stats === null ? (
          <span className="playback-hint">{t('settings:livetv.logos.loadingStats')}</span>
        ) : (
          <>
            <span className="livetv-cache-count">{t('settings:livetv.logos.cachedLogos', { count: stats.total_files })}</span>
            <span className="livetv-cache-size">
              {formatCacheBytes(stats.total_bytes)}
              {choice.maxMb > 0 && t('settings:livetv.logos.ofLimit', { limit: choice.maxMb })}
            </span>
            {usage !== null && (
              <span className="livetv-cache-bar" role="meter" aria-valuemin={0} aria-valuemax={100} aria-valuenow={usage} aria-label={t('settings:livetv.logos.cacheUsageStats')}>
                <span className={`livetv-cache-fill${usage > 90 ? ' is-full' : ''}`} style={{ width: `${usage}%` }} />
              </span>
            )}
          </>
        )}
      </div>
      <div className="playback-actions">
        <button type="button" className="playback-btn playback-btn--danger" disabled={clearing} aria-busy={clearing} onClick={() => void clear()}>
          {clearing ? t('settings:livetv.logos.clearing') : t('settings:livetv.logos.clearLogoCache')}
        </button>
      </div>
    </Card>
  );
}
