// Settings > Playback: the player's settings in seven sub-tabs. Each control
// shows one setting and hands a checked value to the overlay, which stores
// it; the parts of the player that read them follow from there.
import { useEffect, useId, useState, type ReactElement } from 'react';
import { useTranslation } from 'react-i18next';
import type { SettingsScreenProps } from '../../common/settings/settingsScreen';
import { addToast } from '../../common/toastStore';
import { useSportsPrefsStore } from '../../sports';
import { SettingsSubTabs, subTabId, usePendingSubTab } from '../panel/SettingsSubTabs';
import { SettingSwitch } from '../security/SettingSwitch';
import { NumberField } from './DiagnosticCheck';
import { MpvSettings } from './MpvSettings';
import { PopoutPlayerSettings } from './PopoutPlayerSettings';
import { typedWholeNumber } from './playbackRules';
import './playbackSettings.css';

export const PLAYBACK_SUB_TABS = ['mpv', 'reconnect', 'cast', 'popout', 'skipintro', 'catchup', 'vod'] as const;
type SubTab = (typeof PLAYBACK_SUB_TABS)[number];


type SectionProps = Pick<SettingsScreenProps, 'overlay'>;

export function PlaybackSettingsTab({ overlay, modal, pendingSubTab, onSubTabShown }: SettingsScreenProps) {
  const { t } = useTranslation();
  const ids = useId();
  const [subTab, setSubTab] = usePendingSubTab(PLAYBACK_SUB_TABS, 'mpv', pendingSubTab, onSubTabShown);

  const labels: Record<SubTab, string> = {
    mpv: t('settings:playback.tabs.mpv'),
    reconnect: t('settings:playback.tabs.reconnect'),
    cast: t('settings:playback.tabs.cast'),
    popout: t('settings:playback.tabs.popout'),
    skipintro: t('settings:playback.tabs.skipintro'),
    catchup: t('settings:playback.tabs.catchup'),
    vod: t('settings:playback.tabs.vod'),
  };
  const sections: Record<SubTab, () => ReactElement> = {
    mpv: () => <MpvSettings overlay={overlay} modal={modal} />,
    reconnect: () => <ReconnectSettings overlay={overlay} />,
    cast: () => <CastSettings overlay={overlay} />,
    popout: () => <PopoutPlayerSettings overlay={overlay} />,
    skipintro: () => <SkipIntroSettings overlay={overlay} />,
    catchup: () => <CatchupSettings overlay={overlay} />,
    vod: () => <VodPlaybackSettings overlay={overlay} />,
  };

  return (
    <section className="settings-tab-panel playback-tab" data-tab="playback" aria-labelledby={`${ids}-title`}>
      <h3 className="settings-tab-title" id={`${ids}-title`}>
        {t('settings:tabs.playback')}
      </h3>
      <SettingsSubTabs
        tabs={PLAYBACK_SUB_TABS}
        active={subTab}
        labels={labels}
        label={t('settings:tabs.playback')}
        idPrefix={ids}
        panelId={`${ids}-panel`}
        onChange={setSubTab}
      />
      <div id={`${ids}-panel`} role="tabpanel" aria-labelledby={subTabId(ids, subTab)} data-sub-tab={subTab}>
        {sections[subTab]()}
      </div>
    </section>
  );
}

interface CommittedNumberProps {
  label: string;
  hint: string;
  unit: string;
  value: number;
  fallback: number;
  min: number;
  max: number;
  /** Below this the typed number shows the warning. */
  warnBelow?: number;
  warning?: string;
  onCommit(value: number): void;
}

/** A number stored when the field is left or Enter is pressed, held in its range. */
function CommittedNumber({ value, fallback, min, max, warnBelow, warning, onCommit, ...field }: CommittedNumberProps) {
  const [text, setText] = useState(String(value));
  useEffect(() => setText(String(value)), [value]);
  const typed = Number.parseInt(text, 10);
  const commit = () => {
    const next = typedWholeNumber(text, fallback, min, max);
    // Leaving a field nobody typed in writes nothing.
    const untouched = text === String(value);
    setText(String(next));
    if (!untouched || next !== value) onCommit(next);
  };
  return (
    <>
      <NumberField {...field} min={min} max={max} text={text} onText={setText} onCommit={commit} />
      {warnBelow !== undefined && Number.isFinite(typed) && typed < warnBelow && (
        <p className="playback-warning" role="alert">
          {warning}
        </p>
      )}
    </>
  );
}

/** A number stored on every edit, held in its range. */
function InstantNumber({ value, fallback, min, max, onCommit, ...field }: Omit<CommittedNumberProps, 'warnBelow' | 'warning'>) {
  const [text, setText] = useState(String(value));
  useEffect(() => setText((current) => (typedWholeNumber(current, fallback, min, max) === value ? current : String(value))), [value, fallback, min, max]);
  return (
    <NumberField
      {...field}
      min={min}
      max={max}
      text={text}
      onText={(next) => {
        setText(next);
        onCommit(typedWholeNumber(next, fallback, min, max));
      }}
      onCommit={() => setText(String(value))}
    />
  );
}

const numberOr = (value: unknown, fallback: number) => (typeof value === 'number' && Number.isFinite(value) ? value : fallback);

function ReconnectSettings({ overlay }: SectionProps) {
  const { t } = useTranslation();
  const { values, change } = overlay;
  const eventBased = values.useEventBasedReconnect === true;
  const stall = values.stallDetectionEnabled !== false;

  // Auto-swapping dead sports streams needs one way of noticing a dead stream.
  const setDetection = (key: 'useEventBasedReconnect' | 'stallDetectionEnabled', on: boolean, otherOn: boolean) => {
    if (!on && !otherOn && useSportsPrefsStore.getState().autoSwapDeadStreams) {
      addToast(
        t('settings:playback.detectionRequiredForAutoSwap', {
          defaultValue:
            'Cannot disable the last detection method while "Autoswap dead streams" is enabled. Disable it in Sports → Team Channels first, or keep a detection method on.',
        }),
        'error',
      );
      return;
    }
    change(key, on);
  };
  useEffect(() => {
    const prefs = useSportsPrefsStore.getState();
    if (!prefs.loaded) prefs.loadSettings().catch(() => undefined);
  }, []);

  return (
    <div className="playback-section">
      <SettingSwitch
        label={t('settings:playback.loadingScreen')}
        hint={t('settings:playback.loadingScreenSub')}
        checked={values.showLoadingScreen === true}
        onChange={(on) => change('showLoadingScreen', on)}
      />
      <SettingSwitch
        label={t('settings:playback.eventReconnect')}
        hint={t('settings:playback.eventReconnectSub')}
        checked={eventBased}
        onChange={(on) => setDetection('useEventBasedReconnect', on, stall)}
      />
      <SettingSwitch
        label={t('settings:playback.stallDetection')}
        hint={t('settings:playback.stallDetectionSub')}
        checked={stall}
        onChange={(on) => setDetection('stallDetectionEnabled', on, eventBased)}
      />
      <CommittedNumber
        label={t('settings:playback.stallTimeout')}
        hint={t('settings:playback.stallTimeoutSub')}
        unit={t('settings:playback.secUnit')}
        value={numberOr(values.streamWatchdogSeconds, 10)}
        fallback={10}
        min={3}
        max={60}
        warnBelow={8}
        warning={t('settings:playback.stallWarning')}
        onCommit={(value) => change('streamWatchdogSeconds', value)}
      />
      <CommittedNumber
        label={t('settings:playback.maxRetries')}
        hint={t('settings:playback.maxRetriesSub')}
        unit={t('settings:playback.retriesUnit')}
        value={numberOr(values.streamMaxRetries, 20)}
        fallback={20}
        min={1}
        max={100}
        onCommit={(value) => change('streamMaxRetries', value)}
      />
    </div>
  );
}

function CastSettings({ overlay }: SectionProps) {
  const { t } = useTranslation();
  const { values, change } = overlay;
  const on = values.castEnabled === true;
  return (
    <div className="playback-section">
      <SettingSwitch label={t('settings:playback.castSupport')} hint={t('settings:playback.castSupportSub')} checked={on} onChange={(next) => change('castEnabled', next)} />
      <SettingSwitch
        label={t('settings:playback.rewriteTs')}
        hint={t('settings:playback.rewriteTsSub')}
        checked={values.castRewriteTs !== false}
        onChange={(next) => change('castRewriteTs', next)}
      />
      {on && (
        <p className="playback-warning" role="status">
          {t('settings:playback.castActiveWarning')}
        </p>
      )}
    </div>
  );
}

function SkipIntroSettings({ overlay }: SectionProps) {
  const { t } = useTranslation();
  const { values, change } = overlay;
  return (
    <div className="playback-section">
      <h4 className="playback-card-title">{t('settings:playback.skipIntroTitle')}</h4>
      <p className="playback-hint">{t('settings:playback.skipIntroDesc')}</p>
      <SettingSwitch
        label={t('settings:playback.autoSkip')}
        hint={t('settings:playback.autoSkipSub')}
        checked={values.skipIntroAutoSkip === true}
        onChange={(on) => change('skipIntroAutoSkip', on)}
      />
      <InstantNumber
        label={t('settings:playback.buttonDuration')}
        hint={t('settings:playback.buttonDurationSub')}
        unit={t('settings:playback.secUnit')}
        value={numberOr(values.skipIntroTimerSeconds, 10)}
        fallback={10}
        min={3}
        max={30}
        onCommit={(value) => change('skipIntroTimerSeconds', value)}
      />
    </div>
  );
}

function CatchupSettings({ overlay }: SectionProps) {
  const { t } = useTranslation();
  const { values, change } = overlay;
  return (
    <div className="playback-section">
      <h4 className="playback-card-title">{t('settings:playback.catchupTitle')}</h4>
      <p className="playback-hint">{t('settings:playback.catchupDesc')}</p>
      <InstantNumber
        label={t('settings:playback.startPadding')}
        hint={t('settings:playback.startPaddingSub')}
        unit={t('settings:playback.minUnit')}
        value={numberOr(values.catchupStartPadding, 0)}
        fallback={0}
        min={0}
        max={60}
        onCommit={(value) => change('catchupStartPadding', value)}
      />
      <InstantNumber
        label={t('settings:playback.endPadding')}
        hint={t('settings:playback.endPaddingSub')}
        unit={t('settings:playback.minUnit')}
        value={numberOr(values.catchupEndPadding, 0)}
        fallback={0}
        min={0}
        max={120}
        onCommit={(value) => change('catchupEndPadding', value)}
      />
      <SettingSwitch
        label={t('settings:playback.continuePlaying')}
        hint={t('settings:playback.continuePlayingSub')}
        checked={values.catchupContinuePlaying === true}
        onChange={(on) => change('catchupContinuePlaying', on)}
      />
    </div>
  );
}

function VodPlaybackSettings({ overlay }: SectionProps) {
  const { t } = useTranslation();
  const { values, change } = overlay;
  const wheel = values.useScrollwheelSeek === true;
  return (
    <div className="playback-section">
      <h4 className="playback-card-title">{t('settings:playback.vodTitle')}</h4>
      <p className="playback-hint">{t('settings:playback.vodDesc')}</p>
      <SettingSwitch
        label={t('settings:playback.autoPlayNext')}
        hint={t('settings:playback.autoPlayNextSub')}
        checked={values.vodAutoPlayNextEpisode !== false}
        onChange={(on) => change('vodAutoPlayNextEpisode', on)}
      />
      <SettingSwitch
        label={t('settings:playback.showSourceBadge')}
        hint={t('settings:playback.showSourceBadgeSub')}
        checked={values.vodShowSourceBadge === true}
        onChange={(on) => change('vodShowSourceBadge', on)}
      />
      <SettingSwitch
        label={t('settings:playback.blurUnwatchedEpisodes')}
        hint={t('settings:playback.blurUnwatchedEpisodesSub')}
        checked={values.blurUnwatchedEpisodes === true}
        onChange={(on) => change('blurUnwatchedEpisodes', on)}
      />
      <SettingSwitch
        label={t('settings:playback.scrollwheelSeek')}
        hint={t('settings:playback.scrollwheelSeekSub')}
        checked={wheel}
        onChange={(on) => change('useScrollwheelSeek', on)}
      />
      <div className={wheel ? undefined : 'playback-faded'}>
        <SettingSwitch
          label={t('settings:playback.scrollwheelSeekInvert')}
          hint={t('settings:playback.scrollwheelSeekInvertSub')}
          checked={values.useScrollwheelSeekInvert === true}
          disabled={!wheel}
          onChange={(on) => change('useScrollwheelSeekInvert', on)}
        />
      </div>
    </div>
  );
}
