// Settings > Metadata: the movie-metadata service's access token and answer
// language with the streaming catalogues (sub-tab "tmdb"), and the
// rating-poster key with its backdrops (sub-tab "rpdb"). A key is saved only
// once its service has accepted it (an empty key turns the service off and
// is always accepted). Keys are shown masked unless the user asks, written to
// the settings file only (which protects them), and never to a log or toast.
import { useEffect, useId, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { SettingsScreenProps } from '../../common/settings/settingsScreen';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { METADATA_LANGUAGES, rpdbBackdropsAllowed, rpdbTier, STREAMING_SERVICES, validateRpdbKey, validateTmdbKey } from '../../vod';
import { SettingsSubTabs, subTabId } from '../panel/SettingsSubTabs';
import { SettingSwitch } from '../security/SettingSwitch';
import { KeyField, type KeyCheck } from './KeyField';
import './metadataTab.css';

export const METADATA_SUB_TABS = ['tmdb', 'rpdb'] as const;
type SubTab = (typeof METADATA_SUB_TABS)[number];

const storedText = (value: unknown) => (typeof value === 'string' ? value.trim() : '');

export function MetadataSettingsTab({ overlay, pendingSubTab, onSubTabShown }: SettingsScreenProps) {
  const { t } = useTranslation();
  const ids = useId();
  const [subTab, setSubTab] = useState<SubTab>('tmdb');
  useEffect(() => {
    if (pendingSubTab !== 'tmdb' && pendingSubTab !== 'rpdb') return;
    setSubTab(pendingSubTab);
    onSubTabShown();
  }, [pendingSubTab, onSubTabShown]);

  return (
    <section className="settings-tab-panel metadata-tab" data-tab="metadata" aria-labelledby={`${ids}-title`}>
      <h3 className="settings-tab-title" id={`${ids}-title`}>
        {t('settings:tabs.metadata')}
      </h3>
      <SettingsSubTabs
        tabs={METADATA_SUB_TABS}
        active={subTab}
        labels={{ tmdb: t('settings:tmdb.tabs.tmdb'), rpdb: t('settings:tmdb.tabs.rpdb') }}
        label={t('settings:tabs.metadata')}
        idPrefix={ids}
        panelId={`${ids}-panel`}
        onChange={setSubTab}
      />
      <div id={`${ids}-panel`} role="tabpanel" aria-labelledby={subTabId(ids, subTab)} className="metadata-tab-panel">
        {subTab === 'tmdb' ? <TmdbSection overlay={overlay} /> : <RpdbSection overlay={overlay} />}
      </div>
    </section>
  );
}

type SectionProps = Pick<SettingsScreenProps, 'overlay'>;

function TmdbSection({ overlay }: SectionProps) {
  const { t } = useTranslation();
  const ids = useId();
  const stored = useSettingsStore((s) => storedText(s.tmdbApiKey));
  const language = useSettingsStore((s) => (typeof s.tmdbLanguage === 'string' && s.tmdbLanguage !== '' ? s.tmdbLanguage : 'en-US'));
  const stremio = useSettingsStore((s) => s.streamingCatalogsEnabled !== false);
  const nuvio = useSettingsStore((s) => s.streamingNuvioCatalogsEnabled !== false);
  const services = useSettingsStore((s) => (Array.isArray(s.enabledStreamingServices) ? (s.enabledStreamingServices as string[]) : []));
  // A stored key counts as valid until the user tests another.
  const [valid, setValid] = useState(overlay.values.tmdbApiKeySet === true);
  useEffect(() => setValid(stored !== ''), [stored]);

  const save = async (key: string): Promise<KeyCheck> => {
    const ok = key === '' || (await validateTmdbKey(key));
    if (!ok) return 'invalid';
    overlay.change('tmdbApiKey', key);
    setValid(key !== '');
    return 'valid';
  };

  const toggleService = (key: string, on: boolean) => {
    const next = on ? [...new Set([...services, key])] : services.filter((entry) => entry !== key);
    // Kept in the table's order, whatever order they were ticked in.
    overlay.change('enabledStreamingServices', STREAMING_SERVICES.map((s) => s.key).filter((k) => next.includes(k)));
  };
  const catalogsOn = stremio || nuvio;

  return (
    <div className="metadata-section">
      <h4 className="metadata-section-title">{t('settings:tmdb.title')}</h4>
      <p className="metadata-section-text">{t('settings:tmdb.description')}</p>
      <KeyField
        label={t('settings:tmdb.accessTokenLabel')}
        placeholder={t('settings:tmdb.placeholder')}
        stored={stored}
        hint={t('settings:tmdb.getAccountHint')}
        refusedText={t('settings:tmdb.keyRefused')}
        onSave={save}
      />
      <label className="metadata-field" htmlFor={`${ids}-language`}>
        <span className="metadata-field-label">{t('settings:tmdb.languageLabel')}</span>
        <small className="metadata-field-hint">{t('settings:tmdb.languageHint')}</small>
        <select
          id={`${ids}-language`}
          className="modal-input metadata-language"
          value={language}
          disabled={window.storage === undefined}
          onChange={(event) => overlay.change('tmdbLanguage', event.target.value)}
        >
          {METADATA_LANGUAGES.map((entry) => (
            <option key={entry.code} value={entry.code} lang={entry.code}>
              {entry.label}
            </option>
          ))}
        </select>
      </label>

      <h4 className="metadata-section-title">{t('settings:tmdb.catalogsTitle')}</h4>
      {!valid ? (
        <p className="metadata-section-text metadata-needs-key">{t('settings:tmdb.requiresToken')}</p>
      ) : (
        <>
          <SettingSwitch
            label={t('settings:tmdb.enableStremioCatalogs')}
            hint={t('settings:tmdb.enableStremioCatalogsSub')}
            checked={stremio}
            onChange={(on) => overlay.change('streamingCatalogsEnabled', on)}
          />
          <SettingSwitch
            label={t('settings:tmdb.enableNuvioCatalogs')}
            hint={t('settings:tmdb.enableNuvioCatalogsSub')}
            checked={nuvio}
            onChange={(on) => overlay.change('streamingNuvioCatalogsEnabled', on)}
          />
          <fieldset className={catalogsOn ? 'metadata-services' : 'metadata-services metadata-services--off'}>
            <legend className="metadata-field-label">{t('settings:tmdb.streamingServices')}</legend>
            {STREAMING_SERVICES.map((service) => (
              <label key={service.key} className="metadata-service" style={{ ['--service-tint' as string]: service.tint }}>
                <input
                  type="checkbox"
                  checked={services.includes(service.key)}
                  disabled={!catalogsOn}
                  onChange={(event) => toggleService(service.key, event.target.checked)}
                />
                <span className="metadata-service-mark" aria-hidden="true" />
                <span>{service.name}</span>
              </label>
            ))}
          </fieldset>
        </>
      )}
      <p className="metadata-disclaimer">{t('settings:tmdb.disclaimer')}</p>
    </div>
  );
}

function RpdbSection({ overlay }: SectionProps) {
  const { t } = useTranslation();
  const stored = useSettingsStore((s) => storedText(s.posterDbApiKey));
  const backdrops = useSettingsStore((s) => s.rpdbBackdropsEnabled === true);
  const tier = rpdbTier(stored);

  const save = async (key: string): Promise<KeyCheck> => {
    const ok = key === '' || (await validateRpdbKey(key));
    if (!ok) return 'invalid';
    overlay.change('posterDbApiKey', key);
    return 'valid';
  };

  return (
    <div className="metadata-section">
      <h4 className="metadata-section-title">{t('settings:tmdb.rpdbTitle')}</h4>
      <p className="metadata-section-text">{t('settings:tmdb.rpdbDescription')}</p>
      <KeyField
        label={t('settings:tmdb.rpdbApiKeyLabel')}
        placeholder={t('settings:tmdb.rpdbPlaceholder')}
        stored={stored}
        hint={t('settings:tmdb.rpdbAccountHint')}
        refusedText={t('settings:tmdb.rpdbKeyRefused')}
        onSave={save}
      />
      {stored !== '' && tier !== undefined && <p className="metadata-tier">{t('settings:tmdb.rpdbTier', { tier })}</p>}
      <SettingSwitch
        label={t('settings:tmdb.rpdbBackdrops')}
        hint={rpdbBackdropsAllowed(stored) ? undefined : t('settings:tmdb.rpdbTierRequired')}
        checked={backdrops && rpdbBackdropsAllowed(stored)}
        disabled={!rpdbBackdropsAllowed(stored)}
        onChange={(on) => overlay.change('rpdbBackdropsEnabled', on)}
      />
      <p className="metadata-disclaimer">{t('settings:tmdb.rpdbDisclaimer')}</p>
    </div>
  );
}
