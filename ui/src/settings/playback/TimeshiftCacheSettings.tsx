// Settings > Cache: the time-shift buffer of live TV (on or off, its size in
// memory, how far behind live "Go Live" lands) with how many minutes of a
// stream the chosen size holds.
import { useEffect, useId, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { SettingsScreenProps } from '../../common/settings/settingsScreen';
import { SettingSwitch } from '../security/SettingSwitch';
import { DiagnosticCheck } from './DiagnosticCheck';
import {
  bytesToMiB,
  customCacheMiB,
  CUSTOM_CACHE_MAX_MIB,
  CUSTOM_CACHE_MIN_MIB,
  estimateRewindMinutes,
  mibToBytes,
  REWIND_RATES,
  TIMESHIFT_CACHE_PRESETS,
  usableCacheBytes,
} from './playbackRules';
import './playbackSettings.css';

const isPreset = (bytes: number) => TIMESHIFT_CACHE_PRESETS.some((preset) => preset.bytes === bytes);

export function TimeshiftCacheSettings({ overlay }: SettingsScreenProps) {
  const { t } = useTranslation();
  const ids = useId();
  const { values, change } = overlay;
  const enabled = values.timeshiftEnabled !== false;
  const storedBytes = values.timeshiftCacheBytes;
  const bytes = usableCacheBytes(storedBytes);
  const offset = typeof values.liveBufferOffset === 'number' ? values.liveBufferOffset : 0;
  const [custom, setCustom] = useState(() => !isPreset(bytes));
  const [customText, setCustomText] = useState(String(bytesToMiB(bytes)));
  const [error, setError] = useState(false);

  // A size too small to use (0 from an old file) becomes the default on both
  // sides: the player already falls back, so the file says so too.
  useEffect(() => {
    if (storedBytes !== bytes) change('timeshiftCacheBytes', bytes);
  }, [storedBytes, bytes, change]);
  // The stored value arrives after the first draw.
  useEffect(() => {
    setCustomText(String(bytesToMiB(bytes)));
    if (!isPreset(bytes)) setCustom(true);
  }, [bytes]);

  const store = (nextEnabled: boolean, nextBytes: number, nextOffset: number) => {
    if (nextEnabled !== enabled) change('timeshiftEnabled', nextEnabled);
    if (nextBytes !== bytes) change('timeshiftCacheBytes', nextBytes);
    if (nextOffset !== offset) change('liveBufferOffset', nextOffset);
  };

  const rateLabels = { sd: t('settings:cache.rate.sd'), hd: t('settings:cache.rate.hd'), uhd: t('settings:cache.rate.uhd') };

  const applyCustom = () => {
    const mib = customCacheMiB(customText);
    if (mib === null) {
      setError(true);
      return;
    }
    store(enabled, mibToBytes(mib), offset);
  };

  return (
    <section className="settings-tab-panel playback-tab" data-tab="cache" aria-labelledby={`${ids}-title`}>
      <h3 className="settings-tab-title" id={`${ids}-title`}>
        {t('settings:cache.title')}
      </h3>
      <p className="playback-hint">{t('settings:cache.description')}</p>
      <SettingSwitch
        label={t('settings:cache.enableTimeshift')}
        hint={t('settings:cache.enableTimeshiftSub')}
        checked={enabled}
        onChange={(on) => store(on, bytes, offset)}
      />
      {enabled && (
        <>
          <div className="playback-card">
            <span className="playback-card-title" id={`${ids}-size`}>
              {t('settings:cache.cacheSize')}
            </span>
            <div className="playback-presets" role="group" aria-labelledby={`${ids}-size`}>
              {TIMESHIFT_CACHE_PRESETS.map((preset) => (
                <button
                  key={preset.bytes}
                  type="button"
                  className={`playback-btn${!custom && bytes === preset.bytes ? ' is-active' : ''}`}
                  aria-pressed={!custom && bytes === preset.bytes}
                  onClick={() => {
                    setCustom(false);
                    setError(false);
                    setCustomText(String(bytesToMiB(preset.bytes)));
                    store(enabled, preset.bytes, offset);
                  }}
                >
                  {preset.label}
                </button>
              ))}
              <button type="button" className={`playback-btn${custom ? ' is-active' : ''}`} aria-pressed={custom} onClick={() => setCustom(true)}>
                {t('settings:cache.custom')}
              </button>
            </div>
            {custom && (
              <div className="playback-custom-size">
                <label className="playback-number-label" htmlFor={`${ids}-custom`}>
                  {t('settings:cache.customSize')}
                </label>
                <div className="playback-path-row">
                  <input
                    id={`${ids}-custom`}
                    className="modal-input playback-custom-input"
                    type="text"
                    inputMode="numeric"
                    aria-valuemin={CUSTOM_CACHE_MIN_MIB}
                    aria-valuemax={CUSTOM_CACHE_MAX_MIB}
                    aria-invalid={error}
                    aria-describedby={error ? `${ids}-custom-error` : undefined}
                    value={customText}
                    onChange={(event) => {
                      setCustomText(event.target.value);
                      setError(false);
                    }}
                    onKeyDown={(event) => {
                      if (event.key === 'Enter') applyCustom();
                    }}
                  />
                  <button type="button" className="playback-btn playback-btn--primary" onClick={applyCustom}>
                    {t('settings:cache.apply')}
                  </button>
                </div>
                {error && (
                  <p className="playback-error" id={`${ids}-custom-error`} role="alert">
                    {t('settings:cache.customSizeError')}
                  </p>
                )}
              </div>
            )}
            <table className="playback-rewind">
              <thead>
                <tr>
                  <th scope="col">{t('settings:cache.streamQuality')}</th>
                  <th scope="col">{t('settings:cache.estimatedWindow')}</th>
                </tr>
              </thead>
              <tbody>
                {REWIND_RATES.map((rate) => (
                  <tr key={rate.key}>
                    <th scope="row">{rateLabels[rate.key]}</th>
                    <td>{t('settings:cache.minutes', { minutes: estimateRewindMinutes(bytes, rate.mbps) })}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
          <div className="playback-card">
            <label className="playback-number-label" htmlFor={`${ids}-offset`}>
              {t('settings:cache.liveBufferOffset')}
              <span className="playback-value">{t('settings:cache.seconds', { seconds: offset })}</span>
            </label>
            <input
              id={`${ids}-offset`}
              type="range"
              className="playback-slider"
              min={0}
              max={30}
              step={1}
              value={offset}
              aria-valuetext={t('settings:cache.seconds', { seconds: offset })}
              onChange={(event) => store(enabled, bytes, Number(event.target.value))}
            />
            <small className="playback-hint">{t('settings:cache.liveBufferOffsetHint')}</small>
          </div>
        </>
      )}
      <p className="playback-note">{t('settings:cache.timeshiftNote')}</p>
      <DiagnosticCheck label={t('settings:cache.checkMpvCache')} command="mpv_get_cache_debug" />
    </section>
  );
}
