// The EPG editor's Channel tab: the channel's TVG-ID and matching name, its
// logo studio (URL, quick picks, lock, background and padding), its time
// offset, and the save and reset of its override.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { ChannelLogo } from '../logos/ChannelLogo';
import {
  customNameOf, isStorableLogoUrl, loadEpgLogo, offsetLabel, pickLogo, typeLogoUrl, type ChannelForm, type EditorChannel, type LogoBackground, type LogoPadding,
} from './editorData';

const OFFSETS = [-2, -1, 0, 1, 2];

export interface ChannelTabProps {
  channel: EditorChannel;
  form: ChannelForm;
  onChange(patch: Partial<ChannelForm>): void;
  saving: boolean;
  saved: boolean;
  onSave(): void;
  onReset(): void;
}

/** The background and padding buttons of a logo tile, shared with the logo editor's cards. */
export function LogoStyleButtons(props: {
  background: LogoBackground;
  padding: LogoPadding;
  defaultMode?: string | null;
  onBackground(value: LogoBackground): void;
  onPadding(value: LogoPadding): void;
}) {
  const { t } = useTranslation();
  const mode = props.defaultMode === 'light' || props.defaultMode === 'dark' ? props.defaultMode : null;
  const defaultLabel = mode === null ? t('epg:defaultBg') : t('epg:defaultBgWith', { mode: mode === 'light' ? t('epg:lightBg') : t('epg:darkBg') });
  const backgrounds: [LogoBackground, string, string][] = [
    ['auto', defaultLabel, t('epg:defaultBgTitle')],
    ['light', t('epg:lightBg'), t('epg:lightBgTitle')],
    ['dark', t('epg:darkBg'), t('epg:darkBgTitle')],
  ];
  const paddings: [LogoPadding, string, string][] = [
    [undefined, t('epg:defaultBg'), t('epg:paddingDefaultTitle')],
    ['default', t('epg:normalPadding'), t('epg:normalPaddingTitle')],
    ['none', t('epg:noPad'), t('epg:noPadTitle')],
  ];
  return (
    <div className="logo-style-buttons">
      <div className="epg-editor-pills" role="group" aria-label={t('logoEditor:backgroundLabel')}>
        <span className="logo-style-label" aria-hidden="true">{t('logoEditor:backgroundLabel')}</span>
        {backgrounds.map(([value, label, title]) => (
          <button key={value} type="button" className="epg-editor-pill" aria-pressed={props.background === value} title={title} onClick={() => props.onBackground(value)}>
            {label}
          </button>
        ))}
      </div>
      <div className="epg-editor-pills" role="group" aria-label={t('logoEditor:paddingLabel')}>
        <span className="logo-style-label" aria-hidden="true">{t('logoEditor:paddingLabel')}</span>
        {paddings.map(([value, label, title]) => (
          <button key={value ?? 'global'} type="button" className="epg-editor-pill" aria-pressed={props.padding === value} title={title} onClick={() => props.onPadding(value)}>
            {label}
          </button>
        ))}
      </div>
    </div>
  );
}

export function ChannelTab({ channel, form, onChange, saving, saved, onSave, onReset }: ChannelTabProps) {
  const { t } = useTranslation();
  const shapes = useSettingsStore((s) => s.sourceLogoDisplayOverrides) as Record<string, string> | undefined;
  const backgrounds = useSettingsStore((s) => s.sourceLogoBackgroundOverrides) as Record<string, string> | undefined;
  const globalShape = useSettingsStore((s) => s.epgLogoDisplay);
  const globalBackground = useSettingsStore((s) => s.logoDefaultBackground);
  const sourceBackground = backgrounds?.[channel.source_id];
  const defaultMode = sourceBackground && sourceBackground !== 'auto' ? sourceBackground : typeof globalBackground === 'string' ? globalBackground : null;

  const [epgLogo, setEpgLogo] = useState('');
  useEffect(() => {
    let live = true;
    setEpgLogo('');
    void loadEpgLogo(form.tvgId).then((url) => live && setEpgLogo(url), () => undefined);
    return () => {
      live = false;
    };
  }, [form.tvgId]);

  const provider = channel.name.trim();
  const custom = customNameOf(channel, form.customName);
  const hint = form.matchByAlias && custom !== null
    ? t('epg:matchNameAliasHint', { name: custom, provider })
    : custom !== null
      ? t('epg:matchNameProviderHint', { name: custom, provider })
      : t('epg:matchNameNoCustomName', { provider });
  const setCustomName = (value: string) => onChange({ customName: value, matchByAlias: customNameOf(channel, value) !== null });
  const logoRefused = !isStorableLogoUrl(form.logoUrl);
  const pick = (url: string) => onChange(pickLogo(form, url));

  return (
    <div className="epg-editor-channel">
      <section className="epg-editor-section">
        <h3>{t('epg:channelMappingTitle')}</h3>
        <p className="epg-editor-hint">{t('epg:channelMappingDesc')}</p>
        <label className="epg-editor-field">
          <span>{t('epg:tvgIdLabel')}</span>
          <input value={form.tvgId} placeholder={t('epg:tvgIdPlaceholder')} onChange={(e) => onChange({ tvgId: e.target.value })} />
        </label>
        <p className="epg-editor-hint">{t('epg:tvgIdHint')}</p>
        <div className="epg-editor-field">
          <span>{t('epg:matchNameLabel')}</span>
          <div className="epg-editor-row">
            <input value={form.customName} placeholder={t('epg:matchNameCustomPlaceholder')} aria-label={t('epg:matchNameLabel')} onChange={(e) => setCustomName(e.target.value)} />
            <button type="button" className="epg-editor-button" disabled={custom === null && !form.matchByAlias} onClick={() => onChange({ customName: '', matchByAlias: false })}>
              {t('epg:matchNameResetToProvider')}
            </button>
          </div>
          {custom !== null && (
            <div className="epg-editor-pills" role="group" aria-label={t('epg:matchNameLabel')}>
              <button type="button" className="epg-editor-pill" aria-pressed={!form.matchByAlias} title={t('epg:matchNameProviderTitle')} onClick={() => onChange({ matchByAlias: false })}>
                {t('epg:matchNameProvider')}
              </button>
              <button type="button" className="epg-editor-pill" aria-pressed={form.matchByAlias} title={t('epg:matchNameAliasTitle')} onClick={() => onChange({ matchByAlias: true })}>
                {t('epg:matchNameAlias')}
              </button>
            </div>
          )}
          <p className="epg-editor-hint">{hint}</p>
        </div>
      </section>

      <section className="epg-editor-section">
        <h3>{t('epg:logoStudioTitle')}</h3>
        <p className="epg-editor-hint">{t('epg:logoStudioDesc')}</p>
        <div className="epg-editor-logo-studio">
          <ChannelLogo
            src={form.logoUrl}
            name={channel.name}
            className="guide-channel-logo epg-editor-logo-preview"
            background={form.background}
            defaultBackground={sourceBackground ?? null}
            padding={form.padding ?? null}
            shape={shapes?.[channel.source_id] ?? (typeof globalShape === 'string' ? globalShape : null)}
            lazy={false}
          />
          <div className="epg-editor-logo-fields">
            <label className="epg-editor-field">
              <span>{t('epg:logoUrlLabel')}</span>
              <div className="epg-editor-row">
                <input
                  value={form.logoUrl}
                  placeholder={t('epg:logoUrlPlaceholder')}
                  aria-invalid={logoRefused}
                  onChange={(e) => onChange(typeLogoUrl(form, e.target.value))}
                />
                <button
                  type="button"
                  className="epg-editor-button"
                  aria-pressed={form.locked}
                  title={form.locked ? t('epg:logoLockedTooltip') : t('epg:logoUnlockedTooltip')}
                  onClick={() => onChange({ locked: !form.locked })}
                >
                  {form.locked ? `🔒 ${t('epg:logoLocked')}` : `🔓 ${t('epg:lockLogo')}`}
                </button>
              </div>
            </label>
            {logoRefused && <p className="epg-editor-error" role="alert">{t('epg:logoUrlRefused')}</p>}
            {form.locked && <p className="epg-editor-hint">{t('epg:logoLockedHint')}</p>}
            {(channel.stream_icon !== '' || epgLogo !== '') && (
              <div className="epg-editor-row epg-editor-chips">
                <span>{t('epg:quickSelectLogo')}</span>
                {channel.stream_icon !== '' && (
                  <button type="button" className="epg-editor-pill" onClick={() => pick(channel.stream_icon)}>{t('epg:playlistLogo')}</button>
                )}
                {epgLogo !== '' && <button type="button" className="epg-editor-pill" onClick={() => pick(epgLogo)}>{t('epg:epgLogo')}</button>}
              </div>
            )}
            <p className="epg-editor-hint">{t('epg:logoBgHint')}</p>
            <LogoStyleButtons
              background={form.background}
              padding={form.padding}
              defaultMode={defaultMode}
              onBackground={(background) => onChange({ background })}
              onPadding={(padding) => onChange({ padding })}
            />
          </div>
        </div>
      </section>

      <section className="epg-editor-section">
        <h3>{t('epg:timeOffsetTitle')}</h3>
        <p className="epg-editor-hint">{t('epg:timeOffsetDesc')}</p>
        <div className="epg-editor-row">
          <div className="epg-editor-pills" role="group" aria-label={t('epg:adjustBy1Hour')}>
            {OFFSETS.map((hours) => (
              <button key={hours} type="button" className="epg-editor-pill" aria-pressed={Number(form.offset) === hours} onClick={() => onChange({ offset: String(hours) })}>
                {offsetLabel(hours)}
              </button>
            ))}
          </div>
          <label className="epg-editor-field epg-editor-offset">
            <span>{t('epg:timeOffsetLabel')}</span>
            <input type="number" step={0.5} min={-24} max={24} value={form.offset} onChange={(e) => onChange({ offset: e.target.value })} />
          </label>
        </div>
        <p className="epg-editor-hint">{t('epg:timeOffsetHint')}</p>
      </section>

      <div className="epg-editor-actions">
        <button type="button" className="epg-editor-button danger" title={t('epg:resetChannelDesc')} onClick={onReset}>
          {t('epg:resetToDefault')}
        </button>
        {saved && <span className="epg-editor-saved" role="status">{t('epg:saved')}</span>}
        <button type="button" className="epg-editor-button primary" disabled={saving || logoRefused} onClick={onSave}>
          {saving ? t('epg:saving') : t('epg:saveChannelOverride')}
        </button>
      </div>
    </div>
  );
}
