// The "EPG Grid" page of Settings > LiveTV: the guide's layout and look, its
// badges and type, and the transparent guide over the video.
import { useEffect, useId, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { OverlayState } from '../../common/settings/settingsScreen';
import { SettingSwitch } from '../security/SettingSwitch';
import { Card, ChoiceField, numberOr, RangeField, textOr } from './controls';
import { changeLiveTv, isModernDesign, settingValue } from './values';

type Props = { overlay: OverlayState };

export const BITRATE_PLACES = ['', 'Overlay', 'Search', 'Failover', 'Sports'] as const;
const HOURS = [2, 3, 4, 5, 6, 7, 8, 9, 10] as const;

/** A whole number typed into a percentage field, held in its range; anything else is ignored. */
export function typedPercent(text: string, min: number, max: number): number | null {
  if (!/^\s*\d+(\.\d+)?\s*$/.test(text)) return null;
  return Math.min(max, Math.max(min, Math.round(Number(text))));
}

function PercentField({ label, hint, value, min, onChange }: { label: string; hint: string; value: number; min: number; onChange(value: number): void }) {
  const id = useId();
  const [text, setText] = useState(String(value));
  useEffect(() => setText(String(value)), [value]);
  return (
    <div className="livetv-field">
      <label htmlFor={id} className="playback-number-label">
        {label}
      </label>
      <div className="livetv-percent">
        <input
          id={id}
          className="livetv-percent-input"
          inputMode="numeric"
          value={text}
          aria-describedby={`${id}-hint`}
          onChange={(event) => {
            setText(event.target.value);
            const next = typedPercent(event.target.value, min, 100);
            if (next !== null) onChange(next);
          }}
          onBlur={() => setText(String(value))}
        />
        <span className="playback-unit">%</span>
        <input
          className="playback-slider"
          type="range"
          min={min}
          max={100}
          value={value}
          aria-label={label}
          aria-valuetext={`${value}%`}
          onChange={(event) => onChange(Number(event.target.value))}
        />
      </div>
      <small className="playback-hint" id={`${id}-hint`}>
        {hint}
      </small>
    </div>
  );
}

export function EpgGridSettings({ overlay }: Props) {
  const { t } = useTranslation();
  const { values } = overlay;
  const read = (key: string) => settingValue(values, key);
  const on = (key: string) => read(key) === true;
  const set = (key: string, value: unknown) => changeLiveTv(overlay, key, value);
  const modern = isModernDesign(values);
  const classic = values.modernUiEnabled === false || values.modernUiEnabled === 'v1';
  const threeColumn = on('epgThreeColumn');
  const hours = read('epgVisibleHours');
  const titleSize = numberOr(read('epgTitleFontSize'), 32);
  const bodySize = numberOr(read('epgBodyFontSize'), 16);

  const toggle = (key: string, label: string, hint?: string, disabled = false) => (
    <SettingSwitch key={key} label={label} hint={hint} checked={on(key)} disabled={disabled} onChange={(next) => set(key, next)} />
  );
  const checkCell = (key: string, label: string) => (
    <td key={key}>
      <input type="checkbox" checked={on(key)} aria-label={label} onChange={(event) => set(key, event.target.checked)} />
    </td>
  );
  const placeLabels: Record<(typeof BITRATE_PLACES)[number], string> = {
    '': t('settings:livetv.avgBitrateLocationEpg'),
    Overlay: t('settings:livetv.avgBitrateLocationOverlay'),
    Search: t('settings:livetv.avgBitrateLocationSearch'),
    Failover: t('settings:livetv.avgBitrateLocationFailover'),
    Sports: t('settings:livetv.avgBitrateLocationSports'),
  };

  return (
    <div className="playback-section">
      <Card title={t('settings:livetv.epgViewLayout')} hint={t('settings:livetv.epgViewLayoutSub')}>
        <ChoiceField
          label={t('settings:livetv.epgViewLayout')}
          value={textOr(read('epgView'), 'traditional')}
          options={[
            { value: 'traditional', label: t('settings:livetv.traditionalView') },
            { value: 'alternate', label: t('settings:livetv.alternateView') },
          ]}
          onChange={(value) => set('epgView', value)}
        />
        {toggle('epgThreeColumn', t('settings:livetv.threeColumnView'), t('settings:livetv.threeColumnViewSub'))}
        {toggle('epgThreeColumnRowLayout', t('settings:livetv.threeColumnRowLayout'), t('settings:livetv.threeColumnRowLayoutSub'), !threeColumn)}
        {toggle('categorySidebarAutohide', t('settings:livetv.categorySidebarAutohide'), t('settings:livetv.categorySidebarAutohideSub'))}
        {toggle('epgShowFullChannelPath', t('settings:livetv.epgShowFullChannelPath'), t('settings:livetv.epgShowFullChannelPathSub'))}
        <ChoiceField<string | number>
          label={t('settings:livetv.epgVisibleHours')}
          hint={t('settings:livetv.epgVisibleHoursSub')}
          value={typeof hours === 'number' ? hours : 'auto'}
          options={[{ value: 'auto', label: t('settings:livetv.autoDefault') }, ...HOURS.map((count) => ({ value: count, label: t('settings:livetv.hours', { count }) }))]}
          onChange={(value) => set('epgVisibleHours', value)}
        />
        <ChoiceField
          label={t('settings:livetv.epgClockFormat')}
          hint={t('settings:livetv.epgClockFormatSub')}
          value={read('epgClockFormat') === '24h' ? '24h' : '12h'}
          options={[
            { value: '12h', label: t('settings:livetv.clock12') },
            { value: '24h', label: t('settings:livetv.clock24') },
          ]}
          onChange={(value) => set('epgClockFormat', value)}
        />
        {toggle('epgResolutionFilterEnabled', t('settings:livetv.epgResolutionFilter'), t('settings:livetv.epgResolutionFilterSub'))}
        {toggle('epgShowDate', t('settings:livetv.epgShowDate'), t('settings:livetv.epgShowDateSub'))}
        {classic && (
          <>
            {toggle('epgDarkenCurrent', t('settings:livetv.darkenCurrent'), t('settings:livetv.darkenCurrentSub'))}
            <div className={`livetv-darken-preview${on('epgDarkenCurrent') ? ' is-darkened' : ''}`} aria-label={t('settings:livetv.preview')} role="img">
              <span className="livetv-darken-block">{t('settings:livetv.otherProgram')}</span>
              <span className="livetv-darken-block is-current">{t('settings:livetv.currentProgram')}</span>
            </div>
          </>
        )}
        {toggle('epgHighlightBorderCurrent', t('settings:livetv.highlightCurrent'), t('settings:livetv.highlightCurrentSub'))}
      </Card>

      <Card title={t('settings:livetv.metadataBadgesTitle')} hint={t('settings:livetv.metadataBadgesDescription')}>
        <table className="playback-rewind livetv-table">
          <thead>
            <tr>
              <th scope="col">{t('settings:livetv.resolution')}</th>
              <th scope="col">{t('settings:livetv.fps')}</th>
              <th scope="col">{t('settings:livetv.sound')}</th>
            </tr>
          </thead>
          <tbody>
            <tr>
              {checkCell('epgMetadataBadgeResolution', t('settings:livetv.resolution'))}
              {checkCell('epgMetadataBadgeFps', t('settings:livetv.fps'))}
              {checkCell('epgMetadataBadgeSound', t('settings:livetv.sound'))}
            </tr>
          </tbody>
        </table>
        {toggle('epgMetadataBadgeFhdLabels', t('settings:livetv.fhdLabels'), t('settings:livetv.fhdLabelsSub'))}
        {toggle('epgMetadataBadgeFpsSuffix', t('settings:livetv.fpsSuffix'), t('settings:livetv.fpsSuffixSub'))}
        <p className="playback-hint">{t('settings:livetv.avgBitrateDescription')}</p>
        <table className="playback-rewind livetv-table" aria-label={t('settings:livetv.avgBitrate')}>
          <thead>
            <tr>
              <th scope="col">{t('settings:livetv.avgBitrateLocation')}</th>
              <th scope="col">{t('settings:livetv.avgVideoBitrate')}</th>
              <th scope="col">{t('settings:livetv.avgAudioBitrate')}</th>
            </tr>
          </thead>
          <tbody>
            {BITRATE_PLACES.map((place) => (
              <tr key={place}>
                <th scope="row">{placeLabels[place]}</th>
                {checkCell(`epgMetadataBadgeBitrate${place}`, `${placeLabels[place]} ${t('settings:livetv.avgVideoBitrate')}`)}
                {checkCell(`epgMetadataBadgeAudioBitrate${place}`, `${placeLabels[place]} ${t('settings:livetv.avgAudioBitrate')}`)}
              </tr>
            ))}
          </tbody>
        </table>
      </Card>

      {!modern && (
        <Card title={t('settings:livetv.boldTypography')} hint={t('settings:livetv.boldTypographySub')} className="livetv-bold">
          {toggle('epgBoldChannelNames', t('settings:livetv.channelNames'))}
          {toggle('epgBoldTopCategories', t('settings:livetv.topCategories'))}
          {toggle('epgBoldSourceCategories', t('settings:livetv.sourceCategories'))}
        </Card>
      )}

      <Card title={t('settings:livetv.epgPreviewFontSizes')} hint={t('settings:livetv.epgPreviewFontSizesSub')}>
        <RangeField label={t('settings:livetv.titleFontSize')} value={titleSize} min={16} max={64} shown={`${titleSize}px`} onChange={(value) => set('epgTitleFontSize', value)} />
        <RangeField label={t('settings:livetv.bodyTextFontSize')} value={bodySize} min={10} max={32} shown={`${bodySize}px`} onChange={(value) => set('epgBodyFontSize', value)} />
        <div className="livetv-type-preview" aria-label={t('settings:livetv.previewLabel')}>
          <strong style={{ fontSize: `${titleSize}px` }}>{t('settings:livetv.programTitleExample')}</strong>
          <span style={{ fontSize: `${bodySize}px` }}>{t('settings:livetv.programDescExample')}</span>
        </div>
        <div className="playback-actions">
          <button
            type="button"
            className="playback-btn"
            onClick={() => {
              set('epgTitleFontSize', 32);
              set('epgBodyFontSize', 16);
            }}
          >
            {t('settings:livetv.resetToDefault')}
          </button>
        </div>
      </Card>

      <Card title={t('settings:livetv.transparentOverlay')} hint={t('settings:livetv.transparentOverlaySub')}>
        <PercentField label={t('settings:livetv.overlayHeight')} hint={t('settings:livetv.overlayHeightSub')} min={25} value={numberOr(read('transparentGuideHeight'), 40)} onChange={(value) => set('transparentGuideHeight', value)} />
        {toggle('transparentGuideHideHeader', t('settings:livetv.hideTopRow'), t('settings:livetv.hideTopRowSub'))}
        {toggle('transparentGuideOnZap', t('settings:livetv.displayOnZap'), t('settings:livetv.displayOnZapSub'))}
        <PercentField label={t('settings:livetv.epgOverlayOpacity')} hint={t('settings:livetv.epgOverlayOpacitySub')} min={0} value={numberOr(read('transparentGuideOverlayOpacity'), 55)} onChange={(value) => set('transparentGuideOverlayOpacity', value)} />
        <PercentField label={t('settings:livetv.sidebarOpacity')} hint={t('settings:livetv.sidebarOpacitySub')} min={0} value={numberOr(read('transparentGuideSidebarOpacity'), 55)} onChange={(value) => set('transparentGuideSidebarOpacity', value)} />
      </Card>
    </div>
  );
}
