// Settings > Strem: how addon streams are picked and cached, and the stream
// badges with their sets (the built-in one and imported ones).
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  argbToRgba,
  BadgeSetError,
  defaultBadgeImage,
  importBadgeSource,
  isLightColor,
  withDefaultBadgeSource,
  type BadgeFilter,
  type BadgeSource,
} from '../../addons';
import type { SettingsScreenProps } from '../../common/settings/settingsScreen';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { localizeNativeError } from '../../i18n';
import { SettingSwitch } from '../security/SettingSwitch';
import './strem.css';

const PREVIEW: [string, string][] = [
  ['r-4k', '4K'],
  ['v-hdr', 'HDR'],
  ['q-w', 'WEB-DL'],
  ['ch-51', '5.1'],
];

export function StremSettingsTab({ overlay }: SettingsScreenProps) {
  const { t } = useTranslation();
  const { values, change } = overlay;
  const badgeSize = useSettingsStore((s) => s.stremioBadgeSize);
  const setBadgeSize = useSettingsStore((s) => s.setStremioBadgeSize);
  const sources = withDefaultBadgeSource(values.badgeSources as BadgeSource[]);
  const minutes = Math.min(30, Math.max(1, Math.round(Number(values.stremioCacheFetchTimeout) || 5)));
  const badgesOn = values.showStremioStreamBadges !== false;

  return (
    <section className="settings-tab-content strem-settings-tab" data-tab="strem" aria-labelledby="strem-title">
      <h3 className="settings-tab-title" id="strem-title">
        {t('settings:strem.title')}
      </h3>
      <p className="strem-text">{t('settings:strem.description')}</p>

      <div className="strem-field" role="group" aria-labelledby="strem-picker-label">
        <span className="strem-field-label" id="strem-picker-label">
          {t('settings:strem.pickerMode')}
        </span>
        <small className="strem-text">{t('settings:strem.pickerModeSub')}</small>
        <div className="strem-choice">
          {(
            [
              ['modal', t('settings:strem.showPicker')],
              ['autoplay', t('settings:strem.autoPlay')],
            ] as const
          ).map(([mode, label]) => (
            <button
              key={mode}
              type="button"
              className={values.stremioStreamPickerMode === mode ? 'strem-btn active' : 'strem-btn'}
              aria-pressed={values.stremioStreamPickerMode === mode}
              onClick={() => change('stremioStreamPickerMode', mode)}
            >
              {label}
            </button>
          ))}
        </div>
      </div>

      <SettingSwitch
        label={t('settings:strem.hoverDetails')}
        hint={t('settings:strem.hoverDetailsSub')}
        checked={values.showHoverDetails !== false}
        onChange={(on) => change('showHoverDetails', on)}
      />

      <section className="strem-section" aria-labelledby="strem-cache-title">
        <h4 className="strem-section-title" id="strem-cache-title">
          {t('settings:strem.cacheTitle')}
        </h4>
        <p className="strem-text">{t('settings:strem.cacheDescription')}</p>
        <SettingSwitch
          label={t('settings:strem.cacheResults')}
          hint={t('settings:strem.cacheResultsSub')}
          checked={values.stremioCacheFetchResults === true}
          onChange={(on) => change('stremioCacheFetchResults', on)}
        />
        {values.stremioCacheFetchResults === true && (
          <Slider
            label={t('settings:strem.cacheExpiration', { minutes })}
            hint={t('settings:strem.cacheExpirationSub')}
            min={1}
            max={30}
            step={1}
            value={minutes}
            onChange={(value) => change('stremioCacheFetchTimeout', value)}
          />
        )}
      </section>

      <section className="strem-section" aria-labelledby="strem-badges-title">
        <h4 className="strem-section-title" id="strem-badges-title">
          {t('settings:strem.badgesTitle')}
        </h4>
        <p className="strem-text">{t('settings:strem.badgesDescription')}</p>
        <SettingSwitch
          label={t('settings:strem.enableBadgesLabel')}
          hint={t('settings:strem.enableBadgesLabelSub')}
          checked={badgesOn}
          onChange={(on) => change('showStremioStreamBadges', on)}
        />
        {badgesOn && (
          <>
            <SettingSwitch
              label={t('settings:strem.fileSizeBadges')}
              hint={t('settings:strem.fileSizeBadgesSub')}
              checked={values.showFileSizeBadges !== false}
              onChange={(on) => change('showFileSizeBadges', on)}
            />
            <div className="strem-field">
              <label className="strem-field-label" htmlFor="strem-badge-position">
                {t('settings:strem.badgePosition')}
              </label>
              <small className="strem-text">{t('settings:strem.badgePositionSub')}</small>
              <select
                id="strem-badge-position"
                className="strem-select"
                value={values.streamBadgePlacement === 'top' ? 'top' : 'bottom'}
                onChange={(event) => change('streamBadgePlacement', event.target.value)}
              >
                <option value="bottom">{t('settings:strem.bottomBelow')}</option>
                <option value="top">{t('settings:strem.topAbove')}</option>
              </select>
            </div>
            <Slider
              label={t('settings:strem.badgeScale', { percent: badgeSize })}
              min={80}
              max={180}
              step={5}
              value={badgeSize}
              onChange={(value) => setBadgeSize(value)}
            />
            <div className="strem-preview">
              <span className="strem-preview-label">{t('settings:strem.livePreview')}</span>
              <div className="strem-preview-badges" style={{ '--strem-preview-scale': badgeSize / 100 } as React.CSSProperties}>
                {PREVIEW.map(([id, label]) => (
                  <img key={id} className="stremio-stream-badge-img" src={defaultBadgeImage(id)} alt={label} />
                ))}
              </div>
            </div>
          </>
        )}
        <BadgeImport sources={sources} onSave={(list) => change('badgeSources', list)} />
        <BadgeSourceList sources={sources} onSave={(list) => change('badgeSources', list)} />
      </section>
    </section>
  );
}

interface SliderProps {
  label: string;
  hint?: string;
  min: number;
  max: number;
  step: number;
  value: number;
  onChange(value: number): void;
}

function Slider({ label, hint, min, max, step, value, onChange }: SliderProps) {
  return (
    <label className="strem-field">
      <span className="strem-field-label">{label}</span>
      {hint !== undefined && <small className="strem-text">{hint}</small>}
      <input
        type="range"
        className="strem-range"
        min={min}
        max={max}
        step={step}
        value={value}
        onChange={(event) => onChange(Number(event.target.value))}
      />
    </label>
  );
}

function BadgeImport({ sources, onSave }: { sources: BadgeSource[]; onSave(list: BadgeSource[]): void }) {
  const { t } = useTranslation();
  const [url, setUrl] = useState('');
  const [pasted, setPasted] = useState('');
  const [message, setMessage] = useState('');
  const [busy, setBusy] = useState(false);

  const run = async () => {
    setMessage('');
    setBusy(true);
    try {
      onSave(await importBadgeSource(sources, url, pasted, (count) => t('settings:strem.pastedRule', { count })));
      setUrl('');
      setPasted('');
    } catch (error) {
      if (error instanceof BadgeSetError) setMessage(t(error.key));
      else setMessage(localizeNativeError(error instanceof Error ? error.message : String(error)) || t('settings:strem.errImportFailed'));
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="strem-field strem-import">
      <span className="strem-field-label">{t('settings:strem.fusionBadges')}</span>
      <input
        type="url"
        className="strem-input"
        aria-label={t('settings:strem.badgeUrlPlaceholder')}
        placeholder={t('settings:strem.badgeUrlPlaceholder')}
        value={url}
        onChange={(event) => setUrl(event.target.value)}
      />
      <textarea
        className="strem-input"
        rows={3}
        aria-label={t('settings:strem.badgePastePlaceholder')}
        placeholder={t('settings:strem.badgePastePlaceholder')}
        value={pasted}
        onChange={(event) => setPasted(event.target.value)}
      />
      <div>
        <button type="button" className="strem-btn" disabled={busy} onClick={() => void run()}>
          {busy ? t('common:importing') : t('common:import')}
        </button>
      </div>
      {message !== '' && (
        <p className="strem-error" role="alert">
          {message}
        </p>
      )}
    </div>
  );
}

function BadgeSourceList({ sources, onSave }: { sources: BadgeSource[]; onSave(list: BadgeSource[]): void }) {
  const { t } = useTranslation();
  const [expanded, setExpanded] = useState<string | null>(null);
  return (
    <div className="strem-field">
      <span className="strem-field-label">{t('settings:strem.importedSources')}</span>
      <ul className="strem-sources">
        {sources.map((source) => (
          <li key={source.url} className="strem-source">
            <div className="strem-source-row">
              <button
                type="button"
                className="strem-source-name"
                aria-expanded={expanded === source.url}
                onClick={() => setExpanded(expanded === source.url ? null : source.url)}
              >
                <span>{source.name}</span>
                <small className="strem-text">
                  {t('settings:strem.filtersGroups', { filters: source.payload.filters.length, groups: source.payload.groups.length })}
                </small>
              </button>
              <button
                type="button"
                className={source.isActive ? 'strem-btn active' : 'strem-btn'}
                aria-pressed={source.isActive}
                title={source.isActive ? undefined : t('settings:strem.clickToActivate')}
                onClick={() => onSave(sources.map((entry) => (entry.url === source.url ? { ...entry, isActive: !entry.isActive } : entry)))}
              >
                {source.isActive ? t('common:active') : t('common:inactive')}
              </button>
              {source.isDefault !== true && (
                <button type="button" className="strem-btn strem-btn-danger" onClick={() => onSave(sources.filter((entry) => entry.url !== source.url))}>
                  {t('common:delete')}
                </button>
              )}
            </div>
            {expanded === source.url && <BadgePreview filters={source.payload.filters} />}
          </li>
        ))}
      </ul>
    </div>
  );
}

function BadgePreview({ filters }: { filters: BadgeFilter[] }) {
  const { t } = useTranslation();
  return (
    <div className="strem-source-preview">
      <span className="strem-preview-label">{t('settings:strem.previewBadges', { count: filters.length })}</span>
      <div className="strem-preview-badges">
        {filters.map((filter) => {
          if (filter.imageURL) return <img key={filter.id} className="stremio-stream-badge-img" src={filter.imageURL} alt={filter.name} />;
          const background = filter.tagColor ? argbToRgba(filter.tagColor) : '#1a1a1a';
          const color = filter.textColor ? argbToRgba(filter.textColor) : isLightColor(background) ? '#000000' : '#ffffff';
          const borderColor = filter.borderColor ? argbToRgba(filter.borderColor) : 'transparent';
          return (
            <span key={filter.id} className="stremio-stream-badge" style={{ background, color, borderColor }}>
              {filter.name}
            </span>
          );
        })}
      </div>
    </div>
  );
}
