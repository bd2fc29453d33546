// The "Logo Settings" page of Settings > LiveTV: size, corners, backgrounds
// and trimming of channel logos with a live preview drawn by the tile itself,
// the per-source overrides and the logo cache.
import { useLayoutEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { OverlayState } from '../../common/settings/settingsScreen';
import { emitAppEvent } from '../../common/pageEvents';
import { ChannelLogo, resetLogoVerdicts, VERDICT_RESET_EVENT } from '../../epg';
import { SettingSwitch } from '../security/SettingSwitch';
import { Card, ChoiceField, numberOr, Presets, RangeField, textOr } from './controls';
import { LogoCacheSection } from './LogoCacheSection';
import { changeLiveTv, settingValue } from './values';

const svg = (body: string) => `data:image/svg+xml;utf8,${encodeURIComponent(`<svg xmlns="http://www.w3.org/2000/svg" width="120" height="120" viewBox="0 0 120 120">${body}</svg>`)}`;
/** The preview's sample logos: a bright one, a colourful one, and a dark one that wants a light tile. */
export const PREVIEW_LOGOS = [
  { id: 'dark', src: svg('<rect width="120" height="120" fill="#0f766e"/><path d="M45 32 L90 60 L45 88 Z" fill="#f8fafc"/>'), background: 'dark' },
  { id: 'light', src: svg('<rect width="120" height="120" fill="#dc2626"/><circle cx="60" cy="60" r="30" fill="#ffffff"/>'), background: 'light' },
  { id: 'default', src: svg('<rect x="30" y="48" width="60" height="24" rx="4" fill="#111827"/>'), background: null },
] as const;

interface Measured {
  width: number;
  height: number;
  radius: number;
}

function measureTile(tile: Element | null): Measured | null {
  const logo = tile?.querySelector('.guide-channel-logo');
  if (!logo) return null;
  const box = logo.getBoundingClientRect();
  return { width: Math.round(box.width), height: Math.round(box.height), radius: Math.round(Number.parseFloat(getComputedStyle(logo).borderTopLeftRadius) || 0) };
}

function PerSourceOverrides({ overlay }: { overlay: OverlayState }) {
  const { t } = useTranslation();
  const shapes = (settingValue(overlay.values, 'sourceLogoDisplayOverrides') ?? {}) as Record<string, string>;
  const backgrounds = (settingValue(overlay.values, 'sourceLogoBackgroundOverrides') ?? {}) as Record<string, string>;
  const setOverride = (key: 'sourceLogoDisplayOverrides' | 'sourceLogoBackgroundOverrides', current: Record<string, string>, id: string, value: string) => {
    const next = { ...current };
    if (value === 'default') delete next[id];
    else next[id] = value;
    changeLiveTv(overlay, key, next);
  };
  if (overlay.sources.length === 0) return <p className="playback-note">{t('settings:livetv.logos.noSources')}</p>;
  return (
    <table className="playback-rewind livetv-table" aria-label={t('settings:livetv.logos.perSourceOverridesTitle')}>
      <tbody>
        {overlay.sources.map((source) => (
          <tr key={source.id}>
            <th scope="row">
              {textOr(source.name, source.id)}
              <small className="playback-hint livetv-source-type">{textOr(source.type, 'M3U').toUpperCase()}</small>
            </th>
            <td>
              <ChoiceField
                label={t('settings:livetv.logos.perSourceShape')}
                value={shapes[source.id] ?? 'default'}
                options={[
                  { value: 'default', label: t('settings:livetv.logos.overrideDefault') },
                  { value: 'square', label: t('settings:livetv.logos.overrideSquare') },
                  { value: 'rectangle', label: t('settings:livetv.logos.overrideRectangle') },
                ]}
                onChange={(value) => setOverride('sourceLogoDisplayOverrides', shapes, source.id, value)}
              />
            </td>
            <td>
              <ChoiceField
                label={t('settings:livetv.logos.perSourceBackground')}
                value={backgrounds[source.id] ?? 'default'}
                options={[
                  { value: 'default', label: t('settings:livetv.logos.overrideDefault') },
                  { value: 'light', label: t('settings:livetv.logos.defaultBgLight') },
                  { value: 'dark', label: t('settings:livetv.logos.defaultBgDark') },
                  { value: 'auto', label: t('settings:livetv.logos.defaultBgAuto') },
                ]}
                onChange={(value) => setOverride('sourceLogoBackgroundOverrides', backgrounds, source.id, value)}
              />
            </td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

export function LogoSettingsTab({ overlay }: { overlay: OverlayState }) {
  const { t } = useTranslation();
  const { values } = overlay;
  const read = (key: string) => settingValue(values, key);
  const set = (key: string, value: unknown) => changeLiveTv(overlay, key, value);
  const size = numberOr(read('channelLogoSize'), 42);
  const round = read('channelLogoRoundEdges') !== false;
  const shape = read('epgLogoDisplay') === 'rectangle' ? 'rectangle' : 'square';
  const padding = read('channelLogoPadding') === 'none' ? 'none' : 'padded';
  const [resetting, setResetting] = useState(false);
  const [overridesOpen, setOverridesOpen] = useState(false);
  const tiles = useRef<HTMLDivElement>(null);
  const [measured, setMeasured] = useState<Measured | null>(null);
  const theme = values.theme;
  // Measured from the drawn tile, so the summary says what the guide draws.
  useLayoutEffect(() => setMeasured(measureTile(tiles.current)), [size, round, shape, padding, theme]);

  const resetDetection = () => {
    setResetting(true);
    resetLogoVerdicts();
    emitAppEvent(VERDICT_RESET_EVENT);
    // The tiles answer the event in their next frame; the label says the work is under way until then.
    requestAnimationFrame(() => setResetting(false));
  };

  return (
    <div className="playback-section">
      <Card title={t('settings:livetv.logos.logoPreferences')} hint={t('settings:livetv.logos.logoPreferencesSub')}>
        <RangeField label={t('settings:livetv.logos.logoSize')} hint={t('settings:livetv.logos.logoSizeSub')} value={size} min={20} max={64} step={2} shown={`${size}px`} onChange={(value) => set('channelLogoSize', value)} />
        <Presets
          label={t('settings:livetv.logos.logoSize')}
          value={size}
          options={[
            { value: 32, label: t('settings:livetv.logos.small32') },
            { value: 42, label: t('settings:livetv.logos.default42') },
            { value: 48, label: t('settings:livetv.logos.large48') },
            { value: 56, label: t('settings:livetv.logos.xl56') },
          ]}
          onChange={(value) => set('channelLogoSize', value)}
        />
        <SettingSwitch label={t('settings:livetv.logos.roundLogoEdges')} hint={t('settings:livetv.logos.roundLogoEdgesSub')} checked={round} onChange={(on) => set('channelLogoRoundEdges', on)} />
        <SettingSwitch
          label={t('settings:livetv.logos.lightBgDetection')}
          hint={t('settings:livetv.logos.lightBgDetectionSub')}
          checked={read('logoLightBackgroundDetection') !== false}
          onChange={(on) => set('logoLightBackgroundDetection', on)}
        />
        <ChoiceField
          label={t('settings:livetv.logos.defaultBg')}
          hint={t('settings:livetv.logos.defaultBgSub')}
          value={textOr(read('logoDefaultBackground'), 'auto')}
          options={[
            { value: 'auto', label: t('settings:livetv.logos.defaultBgAuto') },
            { value: 'light', label: t('settings:livetv.logos.defaultBgLight') },
            { value: 'dark', label: t('settings:livetv.logos.defaultBgDark') },
          ]}
          onChange={(value) => set('logoDefaultBackground', value)}
        />
        <div className="livetv-field">
          <div className="playback-actions">
            <button type="button" className="playback-btn" disabled={resetting} aria-busy={resetting} onClick={resetDetection}>
              {resetting ? t('settings:livetv.logos.clearing') : t('settings:livetv.logos.resetBgDetection')}
            </button>
          </div>
          <small className="playback-hint">{t('settings:livetv.logos.resetBgDetectionSub')}</small>
        </div>
        <SettingSwitch label={t('settings:livetv.logos.smartTrim')} hint={t('settings:livetv.logos.smartTrimSub')} checked={read('logoSmartTrim') === true} onChange={(on) => set('logoSmartTrim', on)} />
        <ChoiceField
          label={t('settings:livetv.logos.tileLayout')}
          hint={t('settings:livetv.logos.tileLayoutSub')}
          value={padding}
          options={[
            { value: 'none', label: t('settings:livetv.logos.fullBleed') },
            { value: 'padded', label: t('settings:livetv.logos.paddedTile') },
          ]}
          onChange={(value) => set('channelLogoPadding', value)}
        />
      </Card>

      <Card title={t('settings:livetv.logos.livePreview')}>
        <div className="livetv-logo-tiles" ref={tiles}>
          {PREVIEW_LOGOS.map((logo) => (
            <div className="livetv-logo-tile" key={logo.id} data-preview={logo.id}>
              <ChannelLogo src={logo.src} name="Z" lazy={false} background={logo.background} shape={shape} />
              <small className="playback-hint">
                {logo.id === 'dark' ? t('settings:livetv.logos.darkTile') : logo.id === 'light' ? t('settings:livetv.logos.lightTile') : t('settings:livetv.logos.defaultBg')}
              </small>
            </div>
          ))}
        </div>
        {measured !== null && (
          <dl className="livetv-logo-summary">
            <dt>{t('settings:livetv.logos.formatLabel')}</dt>
            <dd>{t('settings:livetv.logos.formatValue', { shape: shape === 'rectangle' ? t('settings:livetv.logos.overrideRectangle') : t('settings:livetv.logos.overrideSquare'), width: measured.width, height: measured.height })}</dd>
            <dt>{t('settings:livetv.logos.cornersLabel')}</dt>
            <dd>{measured.radius > 0 ? t('settings:livetv.logos.roundedPx', { radius: measured.radius }) : t('settings:livetv.logos.squarePx')}</dd>
            <dt>{t('settings:livetv.logos.tileLayout')}</dt>
            <dd>{padding === 'none' ? t('settings:livetv.logos.fullBleed') : t('settings:livetv.logos.paddedTile')}</dd>
          </dl>
        )}
      </Card>

      <Card title={t('settings:livetv.logos.displayIcons')} hint={t('settings:livetv.logos.displayIconsSub')}>
        <SettingSwitch label={t('settings:livetv.logos.preferEpgLogos')} hint={t('settings:livetv.logos.preferEpgLogosSub')} checked={read('epgPreferEpgLogos') === true} onChange={(on) => set('epgPreferEpgLogos', on)} />
        <ChoiceField
          label={t('settings:livetv.logos.displayIcons')}
          value={shape}
          options={[
            { value: 'square', label: t('settings:livetv.logos.squareDefault') },
            { value: 'rectangle', label: t('settings:livetv.logos.rectangleHorizontal') },
          ]}
          onChange={(value) => set('epgLogoDisplay', value)}
        />
        <div className="playback-actions">
          <button type="button" className="playback-btn" aria-expanded={overridesOpen} onClick={() => setOverridesOpen((open) => !open)}>
            {overridesOpen ? t('settings:livetv.logos.closeOverrides') : t('settings:livetv.logos.perSourceOverrides')}
          </button>
        </div>
        {overridesOpen && (
          <>
            <p className="playback-hint">{t('settings:livetv.logos.perSourceOverridesSub')}</p>
            <PerSourceOverrides overlay={overlay} />
          </>
        )}
      </Card>

      <LogoCacheSection overlay={overlay} />
    </div>
  );
}
