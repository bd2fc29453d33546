// The "Widgets & Scales" page of Settings > LiveTV: the size and backdrop of
// the channel widgets and of the sports scores bar over the video, each with
// a preview at the chosen scale.
import type { CSSProperties } from 'react';
import { useTranslation } from 'react-i18next';
import type { OverlayState } from '../../common/settings/settingsScreen';
import { LiveWidgetSwitches } from '../../sports';
import { Card, numberOr, Presets, RangeField } from './controls';
import { changeLiveTv, settingValue } from './values';

const SCALE_PRESETS = [75, 100, 125, 150] as const;
/** The preview stays inside the page however large the chosen scale. */
const PREVIEW_SCALE_MAX = 2.5;

const SAMPLE_ROWS = [
  ['News 24', 'Evening News'],
  ['Sports One', 'Match Day Live'],
  ['Movies HD', 'The Long Road'],
  ['Kids Zone', 'Cartoon Hour'],
  ['Docs', 'Wild Planet'],
] as const;
const SAMPLE_SCORES = ['LIV 2 - 1 ARS', 'BOS 98 - 95 LAL', 'NYY 4 - 3 BOS'] as const;

interface ScaledPair {
  scaleKey: string;
  opacityKey: string;
  defaultOpacity: number;
}

function ScaleControls({ overlay, pair, scaleLabel, scaleHint, opacityHint }: { overlay: OverlayState; pair: ScaledPair; scaleLabel: string; scaleHint: string; opacityHint: string }) {
  const { t } = useTranslation();
  const percent = Math.round(numberOr(settingValue(overlay.values, pair.scaleKey), 1) * 100);
  const opacity = Math.round(numberOr(settingValue(overlay.values, pair.opacityKey), pair.defaultOpacity) * 100);
  const set = (key: string, value: number) => changeLiveTv(overlay, key, value);
  return (
    <>
      <RangeField label={scaleLabel} hint={scaleHint} value={percent} min={50} max={400} step={5} shown={`${percent}%`} onChange={(value) => set(pair.scaleKey, value / 100)} />
      <Presets label={t('settings:livetv.widgets.scalePresets')} value={percent} options={SCALE_PRESETS.map((value) => ({ value, label: `${value}%` }))} onChange={(value) => set(pair.scaleKey, value / 100)} />
      <RangeField label={t('settings:livetv.widgets.bgOpacity')} hint={opacityHint} value={opacity} min={5} max={95} step={5} shown={`${opacity}%`} onChange={(value) => set(pair.opacityKey, value / 100)} />
      <div className="playback-actions">
        <button
          type="button"
          className="playback-btn"
          onClick={() => {
            set(pair.scaleKey, 1);
            set(pair.opacityKey, pair.defaultOpacity);
          }}
        >
          {t('settings:livetv.widgets.resetToDefaults')}
        </button>
      </div>
    </>
  );
}

const WIDGETS: ScaledPair = { scaleKey: 'widgetScale', opacityKey: 'widgetBgOpacity', defaultOpacity: 0.55 };
const SPORTS: ScaledPair = { scaleKey: 'sportsScale', opacityKey: 'sportsBgOpacity', defaultOpacity: 0.7 };

export function WidgetSettingsTab({ overlay }: { overlay: OverlayState }) {
  const { t } = useTranslation();
  const { values } = overlay;
  const scale = Math.min(PREVIEW_SCALE_MAX, numberOr(settingValue(values, 'widgetScale'), 1));
  const opacity = numberOr(settingValue(values, 'widgetBgOpacity'), 0.55);
  const sportsScale = Math.min(PREVIEW_SCALE_MAX, numberOr(settingValue(values, 'sportsScale'), 1));
  const sportsOpacity = numberOr(settingValue(values, 'sportsBgOpacity'), 0.7);
  const widgetStyle = { '--livetv-widget-scale': String(scale), '--livetv-widget-opacity': String(opacity) } as CSSProperties;
  const sportsStyle = { '--livetv-widget-scale': String(sportsScale), '--livetv-sports-opacity': String(sportsOpacity), '--livetv-sports-half': String(sportsOpacity / 2) } as CSSProperties;

  return (
    <div className="playback-section">
      <Card title={t('settings:livetv.widgets.overlayWidgets')} hint={t('settings:livetv.widgets.overlayWidgetsSub')}>
        <ScaleControls overlay={overlay} pair={WIDGETS} scaleLabel={t('settings:livetv.widgets.widgetScale')} scaleHint={t('settings:livetv.widgets.widgetScaleHint')} opacityHint={t('settings:livetv.widgets.bgOpacityHint')} />
        <p className="playback-hint">{t('settings:livetv.widgets.previewSub')}</p>
        <div className="livetv-widget-stage" style={widgetStyle} aria-hidden="true">
          {[t('settings:livetv.widgets.recent5'), t('settings:livetv.channels.favorites')].map((title) => (
            <div className="livetv-widget-box" key={title}>
              <strong>{title}</strong>
              {SAMPLE_ROWS.map(([channel, programme]) => (
                <span key={channel}>{`${channel} - ${programme}`}</span>
              ))}
            </div>
          ))}
        </div>
      </Card>
      <Card title={t('settings:livetv.widgets.sportsOverlay')} hint={t('settings:livetv.widgets.sportsOverlaySub')}>
        <LiveWidgetSwitches />
        <ScaleControls overlay={overlay} pair={SPORTS} scaleLabel={t('settings:livetv.widgets.overlayScale')} scaleHint={t('settings:livetv.widgets.overlayScaleHint')} opacityHint={t('settings:livetv.widgets.sportsBgOpacityHint')} />
        <div className="livetv-sports-stage" style={sportsStyle} aria-hidden="true">
          <div className="livetv-sports-bar">
            {SAMPLE_SCORES.map((score) => (
              <span key={score}>{score}</span>
            ))}
          </div>
        </div>
      </Card>
    </div>
  );
}
