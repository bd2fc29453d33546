// The channel-info overlay's page of Settings > LiveTV: what the overlay
// shows, where, and how it looks, with a preview drawn by the overlay itself
// so the page never shows a look the player would not.
import { useId, type CSSProperties } from 'react';
import { useTranslation } from 'react-i18next';
import type { SettingsScreenProps } from '../../common/settings/settingsScreen';
import type { Channel } from '../../live';
import { ChannelInfoOverlay } from '../../player';
import { SettingSwitch } from '../security/SettingSwitch';
import '../playback/playbackSettings.css';
import './channelInfoOverlaySettings.css';

/** What "Reset to Default" writes, in this order. */
export const OVERLAY_APPEARANCE_RESET = [
  ['channelInfoOverlayFontSize', 16],
  ['channelInfoOverlayLogoSize', 42],
  ['channelInfoOverlayLogoShape', 'square'],
  ['channelInfoOverlayBoxWidth', 380],
  ['channelInfoOverlayOpacity', 55],
] as const;

const numberOr = (value: unknown, fallback: number) => (typeof value === 'number' && Number.isFinite(value) ? value : fallback);

interface Slider {
  key: string;
  label: string;
  hint: string;
  min: number;
  max: number;
  step: number;
  unit: string;
}

export function ChannelInfoOverlaySettings({ overlay }: Pick<SettingsScreenProps, 'overlay'>) {
  const { t } = useTranslation();
  const ids = useId();
  const { values, change } = overlay;
  const enabled = values.channelInfoOverlayEnabled === true;
  const fontSize = numberOr(values.channelInfoOverlayFontSize, 16);
  const logoSize = numberOr(values.channelInfoOverlayLogoSize, 42);
  const boxWidth = numberOr(values.channelInfoOverlayBoxWidth, 350);
  const opacity = numberOr(values.channelInfoOverlayOpacity, 70);
  const shape = values.channelInfoOverlayLogoShape === 'horizontal' ? 'horizontal' : 'square';
  const position = values.channelInfoOverlayPosition === 'right' ? 'right' : 'left';
  const shown: Record<string, number> = {
    channelInfoOverlayFontSize: fontSize,
    channelInfoOverlayLogoSize: logoSize,
    channelInfoOverlayBoxWidth: boxWidth,
    channelInfoOverlayOpacity: opacity,
  };

  const switches: [string, string, string][] = [
    ['channelInfoOverlayHideDescription', t('settings:overlay.hideProgramSummary'), t('settings:overlay.hideProgramSummarySub')],
    ['channelInfoOverlayHideMetaBadge', t('settings:overlay.hideMetadataBadge'), t('settings:overlay.hideMetadataBadgeSub')],
    ['channelInfoOverlayHideLogo', t('settings:overlay.hideChannelLogo'), t('settings:overlay.hideChannelLogoSub')],
    ['channelInfoOverlayHideTimer', t('settings:overlay.hideTimer'), t('settings:overlay.hideTimerSub')],
    ['channelInfoOverlayShowFullPath', t('settings:overlay.showFullPath'), t('settings:overlay.showFullPathSub')],
  ];
  const sliders: Slider[] = [
    { key: 'channelInfoOverlayFontSize', label: t('settings:overlay.textSize'), hint: t('settings:overlay.textSizeHint'), min: 10, max: 80, step: 1, unit: 'px' },
    { key: 'channelInfoOverlayLogoSize', label: t('settings:overlay.logoSize'), hint: t('settings:overlay.logoSizeHint'), min: 24, max: 200, step: 1, unit: 'px' },
    { key: 'channelInfoOverlayBoxWidth', label: t('settings:overlay.boxWidth'), hint: t('settings:overlay.boxWidthHint'), min: 200, max: 1200, step: 10, unit: 'px' },
  ];
  const opacitySlider: Slider = {
    key: 'channelInfoOverlayOpacity',
    label: t('settings:overlay.bgOpacity'),
    hint: t('settings:overlay.bgOpacityHint'),
    min: 20,
    max: 90,
    step: 1,
    unit: '%',
  };

  const slider = (entry: Slider) => (
    <div className="cio-settings-slider" key={entry.key}>
      <label htmlFor={`${ids}-${entry.key}`} className="playback-number-label">
        {entry.label}
        <span className="playback-value">{`${shown[entry.key]}${entry.unit}`}</span>
      </label>
      <input
        id={`${ids}-${entry.key}`}
        type="range"
        min={entry.min}
        max={entry.max}
        step={entry.step}
        value={shown[entry.key]}
        aria-describedby={`${ids}-${entry.key}-hint`}
        onChange={(event) => change(entry.key, Math.round(Number(event.target.value)))}
      />
      <small className="playback-hint" id={`${ids}-${entry.key}-hint`}>
        {entry.hint}
      </small>
    </div>
  );

  const previewChannel: Channel = { stream_id: 'settings-preview', name: t('settings:overlay.channelNamePlaceholder'), source_id: '', direct_url: '' };
  const previewStyle = {
    '--cio-font-size': `${fontSize}px`,
    '--cio-logo-size': `${logoSize}px`,
    '--cio-box-width': `${boxWidth}px`,
    '--cio-bg-opacity': String(opacity / 100),
  } as CSSProperties;

  return (
    <section className="settings-tab-panel cio-settings" data-tab="livetv" aria-labelledby={`${ids}-title`}>
      <h3 className="settings-tab-title" id={`${ids}-title`}>
        {t('settings:overlay.channelInfoOverlay')}
      </h3>
      <p className="playback-hint">{t('settings:overlay.channelInfoOverlaySub')}</p>
      <SettingSwitch
        label={t('settings:overlay.enableChannelInfo')}
        hint={t('settings:overlay.enableChannelInfoSub')}
        checked={enabled}
        onChange={(on) => change('channelInfoOverlayEnabled', on)}
      />
      {switches.map(([key, label, hint]) => (
        <SettingSwitch key={key} label={label} hint={hint} checked={values[key] === true} onChange={(on) => change(key, on)} />
      ))}
      <div className="cio-settings-field">
        <label htmlFor={`${ids}-position`} className="playback-number-label">
          {t('settings:overlay.overlayPosition')}
        </label>
        <small className="playback-hint">{t('settings:overlay.overlayPositionSub')}</small>
        <select
          id={`${ids}-position`}
          className="modal-input cio-settings-select"
          value={position}
          onChange={(event) => change('channelInfoOverlayPosition', event.target.value === 'right' ? 'right' : 'left')}
        >
          <option value="left">{t('settings:overlay.positionLeft')}</option>
          <option value="right">{t('settings:overlay.positionRight')}</option>
        </select>
      </div>
      <SettingSwitch
        label={t('settings:overlay.showSourceFailover')}
        hint={t('settings:overlay.showSourceFailoverSub')}
        checked={values.failoverGroupShowSource === true}
        onChange={(on) => change('failoverGroupShowSource', on)}
      />

      {enabled && (
        <>
          <section className="playback-card cio-settings-section" aria-labelledby={`${ids}-appearance`}>
            <h4 className="playback-card-title" id={`${ids}-appearance`}>
              {t('settings:overlay.appearance')}
            </h4>
            <p className="playback-hint">{t('settings:overlay.appearanceSub')}</p>
            {sliders.map(slider)}
            <div className="cio-settings-field">
              <span className="playback-number-label" id={`${ids}-shape`}>
                {t('settings:overlay.logoShape')}
              </span>
              <div className="cio-settings-shapes" role="group" aria-labelledby={`${ids}-shape`}>
                {([
                  ['square', t('settings:overlay.square11')],
                  ['horizontal', t('settings:overlay.horizontal169')],
                ] as const).map(([id, label]) => (
                  <button
                    key={id}
                    type="button"
                    className={`playback-btn${shape === id ? ' is-active' : ''}`}
                    aria-pressed={shape === id}
                    onClick={() => change('channelInfoOverlayLogoShape', id)}
                  >
                    {label}
                  </button>
                ))}
              </div>
            </div>
            {slider(opacitySlider)}
            <button
              type="button"
              className="playback-btn cio-settings-reset"
              onClick={() => {
                for (const [key, value] of OVERLAY_APPEARANCE_RESET) change(key, value);
              }}
            >
              {t('settings:overlay.resetToDefault')}
            </button>
          </section>
          <section className="playback-card cio-settings-section" aria-labelledby={`${ids}-preview`}>
            <h4 className="playback-card-title" id={`${ids}-preview`}>
              {t('settings:overlay.preview')}
            </h4>
            <p className="playback-hint">{t('settings:overlay.previewSub')}</p>
            <div className="cio-settings-stage" style={previewStyle} data-testid="channel-info-preview">
              <ChannelInfoOverlay
                channel={previewChannel}
                visible
                className="channel-info-overlay--preview"
                logoPlaceholder={t('settings:overlay.logoPlaceholder')}
                logoShape={shape}
                showFullPath={false}
                hideDescription
                hideMetaBadge
                hideTimer
                isCatchup
                catchupInfo={{ channelId: previewChannel.stream_id, programTitle: t('settings:overlay.programTitlePlaceholder'), startTime: 0, duration: 0 }}
              />
            </div>
          </section>
        </>
      )}
    </section>
  );
}
