// The audio and subtitle dialog of the player: the stream's tracks (closed
// captions apart), the delay that syncs them, and on a second tab the output
// device (audio) or the subtitle style. Each choice is one player write; the
// audio delay is also kept for the channel, which its next start restores.
import { useEffect, useState, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from '../../common/Dialog';
import { persistSettings, useSettingsStore } from '../../common/settings/useSettingsStore';
import { Bridge } from '../Bridge';
import { SubtitleStyleTab } from './SubtitleStyleTab';
import {
  asTrackList, audioDeviceChoices, channelDelayKey, dialogTracks, formatDelay, steppedDelay, withChannelDelay,
  type AudioDevice, type TrackKind,
} from './trackDialogRules';
import type { PlayerTrack } from './trackChoice';
import './trackModal.css';

export interface TrackModalProps {
  isOpen: boolean;
  type: TrackKind;
  onClose(): void;
  /** The playing channel, whose audio delay the dialog keeps. */
  channel: { source_id?: string | null; stream_id: string } | null;
}

const DELAY_STEPS = [-1, -0.1, 0.1, 1] as const;
const ignore = () => undefined;

interface Loaded {
  tracks: PlayerTrack[];
  delay: number;
  devices: AudioDevice[];
}

async function loadDialog(type: TrackKind): Promise<Loaded> {
  const tracks = asTrackList(await Bridge.getTrackList().catch(() => []));
  const delay = Number(await Bridge.getProperty(type === 'audio' ? 'audio-delay' : 'sub-delay').catch(() => 0)) || 0;
  const devices = type === 'audio' ? audioDeviceChoices(await Bridge.getProperty('audio-device-list').catch(() => [])) : [];
  return { tracks, delay, devices };
}

export function TrackModal({ isOpen, type, onClose, channel }: TrackModalProps) {
  const { t } = useTranslation();
  const [tab, setTab] = useState<'tracks' | 'settings'>('tracks');
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [delay, setDelay] = useState(0);
  const storedDevice = useSettingsStore((s) => s.subtitleSettings?.audioDevice);
  const [device, setDevice] = useState<string | null>(null);

  useEffect(() => {
    if (!isOpen) return;
    let current = true;
    setTab('tracks');
    setLoaded(null);
    setDevice(null);
    void loadDialog(type).then((next) => {
      if (!current) return;
      setLoaded(next);
      setDelay(next.delay);
    });
    return () => {
      current = false;
    };
  }, [isOpen, type]);

  if (!isOpen) return null;
  const audio = type === 'audio';
  const listed = dialogTracks(loaded?.tracks ?? [], type);
  const chosenCaption = listed.captions.find((c) => c.track.selected === true);
  const anySelected = listed.tracks.some((track) => track.selected === true) || chosenCaption !== undefined;

  const choose = (id: number) => {
    const write = audio ? Bridge.setAudioTrack(id) : Bridge.setSubtitleTrack(id, { userInitiated: true });
    void write.catch(ignore);
    onClose();
  };
  const onRowKey = (id: number) => (event: KeyboardEvent) => {
    if (event.key !== 'Enter' && event.key !== ' ') return;
    event.preventDefault();
    choose(id);
  };
  const setDelayTo = (value: number) => {
    const write = audio ? Bridge.setProperty('audio-delay', value) : Bridge.setSubtitleDelay(value);
    void write
      .then(() => {
        setDelay(value);
        if (!audio || channel === null) return;
        const delays = withChannelDelay(useSettingsStore.getState().channelAudioDelays as Record<string, number> | undefined, channelDelayKey(channel), value);
        useSettingsStore.setState({ channelAudioDelays: delays });
        return persistSettings({ channelAudioDelays: delays });
      })
      .catch(ignore);
  };
  const chooseDevice = (name: string) => {
    void Bridge.setProperty('audio-device', name)
      .then(() => {
        setDevice(name);
        useSettingsStore.getState().setSubtitleSettings({ audioDevice: name });
      })
      .catch(ignore);
  };

  const row = (id: number, key: string, label: string, selected: boolean, badges: (string | undefined)[]) => (
    <li
      key={key}
      className={selected ? 'track-modal-row selected' : 'track-modal-row'}
      role="option"
      aria-selected={selected}
      tabIndex={0}
      onClick={() => choose(id)}
      onKeyDown={onRowKey(id)}
    >
      <span className="track-modal-check" aria-hidden="true">{selected ? '✓' : ''}</span>
      <span className="track-modal-label">{label}</span>
      {badges.filter((b): b is string => b !== undefined && b !== '').map((badge) => (
        <span key={badge} className="track-modal-badge">{badge}</span>
      ))}
    </li>
  );
  const trackRows = listed.tracks.map((track) =>
    row(
      track.id,
      `t${track.id}`,
      track.title?.trim() || (audio ? t('player:audioTrackN', { id: track.id }) : t('player:subtitleTrackN', { id: track.id })),
      track.selected === true,
      [track.default === true ? t('player:default') : undefined, track.lang?.toUpperCase(), track.codec?.toUpperCase()],
    ),
  );
  const tracksTab =
    loaded === null ? (
      <p className="track-modal-loading" role="status">{t('player:loading')}</p>
    ) : (
      <>
        <h3 className="track-modal-section">{audio ? t('player:audioTracks') : t('player:subtitles')}</h3>
        {listed.tracks.length === 0 && listed.captions.length === 0 && (
          <p className="track-modal-empty">{audio ? t('player:noAudioTracks') : t('player:noSubtitleTracks')}</p>
        )}
        <ul className="track-modal-list" role="listbox" aria-label={audio ? t('player:audioTracks') : t('player:subtitles')}>
          {!audio && row(0, 'off', t('player:disabled'), !anySelected, [])}
          {trackRows}
        </ul>
        {listed.captions.length > 0 && (
          <>
            <h3 className="track-modal-section">{t('player:closedCaptioning')}</h3>
            <ul className="track-modal-list" role="listbox" aria-label={t('player:closedCaptioning')}>
              {listed.captions.map(({ track, number }) =>
                row(track.id, `c${track.id}`, t('player:closedCaptionLabel', { number }), track === chosenCaption?.track, [t('player:ccBadge')]),
              )}
            </ul>
          </>
        )}
        <div className="track-modal-delay">
          <span className="track-modal-delay-title">{audio ? t('player:audioDelaySync') : t('player:subtitleDelaySync')}</span>
          <div className="track-modal-delay-controls">
            {DELAY_STEPS.map((step) => (
              <button key={step} type="button" className="modal-btn track-modal-step" aria-label={stepTitle(t, step, audio)} title={stepTitle(t, step, audio)} onClick={() => setDelayTo(steppedDelay(delay, step))}>
                {t('player:delayStep', { step: `${step > 0 ? '+' : ''}${step}` })}
              </button>
            ))}
            <output className="track-modal-delay-value">{formatDelay(delay)}</output>
            {delay !== 0 && (
              <button type="button" className="modal-btn track-modal-reset" onClick={() => setDelayTo(0)}>
                {t('player:resetDelay')}
              </button>
            )}
          </div>
        </div>
      </>
    );
  const current = device ?? (typeof storedDevice === 'string' && storedDevice !== '' ? storedDevice : 'auto');
  const devicesTab = (
    <ul className="track-modal-list" role="listbox" aria-label={t('player:audioDevices')}>
      {(loaded?.devices ?? audioDeviceChoices([])).map((d) => (
        <li
          key={d.name}
          className={d.name === current ? 'track-modal-row selected' : 'track-modal-row'}
          role="option"
          aria-selected={d.name === current}
          tabIndex={0}
          onClick={() => chooseDevice(d.name)}
          onKeyDown={(event) => {
            if (event.key !== 'Enter' && event.key !== ' ') return;
            event.preventDefault();
            chooseDevice(d.name);
          }}
        >
          <span className="track-modal-check" aria-hidden="true">{d.name === current ? '✓' : ''}</span>
          <span className="track-modal-label">{d.description ?? t('player:defaultAutoselect')}</span>
          {d.description === null && <span className="track-modal-badge">{t('player:default')}</span>}
        </li>
      ))}
    </ul>
  );

  const tabs: [typeof tab, string][] = audio
    ? [['tracks', t('player:audioTracks')], ['settings', t('player:audioDevices')]]
    : [['tracks', t('player:subtitleTracks')], ['settings', t('player:subtitleSettingsTab')]];
  return (
    <Dialog title={tabs[tab === 'tracks' ? 0 : 1][1]} onClose={onClose} backdrop className="track-modal" data-tab={tab}>
      <div className="track-modal-tabs" role="tablist">
        {tabs.map(([id, label]) => (
          <button key={id} type="button" role="tab" aria-selected={tab === id} className={tab === id ? 'track-modal-tab active' : 'track-modal-tab'} onClick={() => setTab(id)}>
            {label}
          </button>
        ))}
      </div>
      <div className="track-modal-body">{tab === 'tracks' ? tracksTab : audio ? devicesTab : <SubtitleStyleTab />}</div>
      <footer className="track-modal-footer">
        <button type="button" className="modal-btn modal-btn-secondary track-modal-cancel" onClick={onClose}>
          {t('player:cancel')}
        </button>
      </footer>
    </Dialog>
  );
}

function stepTitle(t: (key: string) => string, step: number, audio: boolean): string {
  if (step === -1) return audio ? t('player:decreaseDelay1sAudio') : t('player:decreaseDelay1sSubtitle');
  if (step === 1) return audio ? t('player:increaseDelay1sAudio') : t('player:increaseDelay1sSubtitle');
  return step < 0 ? t('player:decreaseDelay01s') : t('player:increaseDelay01s');
}
