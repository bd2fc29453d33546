// Settings > Subtitles & Audio > Audio: loudness, downmix, the sound profile
// and the volume ceiling go to the running player at once (a player that is
// not running takes them when it next starts); the audio language is read
// when a stream starts; the output device is set on the player directly.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { desktopCommands, setPropertyQuietly } from '../../bridge/windowObjects/desktopCommands';
import type { SubtitleSettings } from '../../common/settings/defaults';
import { Bridge } from '../../player';
import { SettingSwitch } from '../security/SettingSwitch';
import { Field, LanguageField, Section, useSubtitleSettings, writeSubtitleSettings } from './SubtitleLook';
import { currentSubtitleSettings } from './subtitleAccounts';

/** The sound profiles in display order, with the keys of their label and description. */
export const AUDIO_PROFILES = [
  { id: 'off', label: 'settings:subtitles.profileFlat', description: 'settings:subtitles.profileFlatDesc' },
  { id: 'bass', label: 'settings:subtitles.profileBass', description: 'settings:subtitles.profileBassDesc' },
  { id: 'voice', label: 'settings:subtitles.profileVoice', description: 'settings:subtitles.profileVoiceDesc' },
  { id: 'bass-reduce', label: 'settings:subtitles.profileBassReduce', description: 'settings:subtitles.profileBassReduceDesc' },
  { id: 'night', label: 'settings:subtitles.profileNight', description: 'settings:subtitles.profileNightDesc' },
] as const;

export const MAX_VOLUME_OPTIONS = [
  { value: 100, label: 'settings:subtitles.maxVolume100' },
  { value: 150, label: 'settings:subtitles.maxVolume150' },
  { value: 200, label: 'settings:subtitles.maxVolume200' },
] as const;

interface AudioDevice {
  name: string;
  label: string;
}

/** The player's output devices other than "auto", named by their description. */
export function audioDevicesOf(list: unknown): AudioDevice[] {
  if (!Array.isArray(list)) return [];
  return list.flatMap((entry: unknown) => {
    if (typeof entry !== 'object' || entry === null) return [];
    const { name, description } = entry as { name?: unknown; description?: unknown };
    if (typeof name !== 'string' || name === '' || name === 'auto') return [];
    return [{ name, label: typeof description === 'string' && description !== '' ? description : name }];
  });
}

type AudioPatch = Partial<Pick<SubtitleSettings, 'audioNormalize' | 'audioProfile' | 'audioDownmixStereo' | 'audioMaxVolume'>>;

// Stored, then handed to the player whole, so that one change never drops another filter.
function changeAudio(patch: AudioPatch): void {
  writeSubtitleSettings(patch);
  const s = { ...currentSubtitleSettings(), ...patch };
  void Bridge.applyAudioSettings({
    audioNormalize: s.audioNormalize,
    audioProfile: s.audioProfile,
    audioDownmixStereo: s.audioDownmixStereo,
    audioMaxVolume: s.audioMaxVolume,
  }).catch(() => undefined);
}

function useAudioDevices(): AudioDevice[] {
  const [devices, setDevices] = useState<AudioDevice[]>([]);
  useEffect(() => {
    let live = true;
    desktopCommands
      .getProperty('audio-device-list')
      .then((list) => {
        if (live) setDevices(audioDevicesOf(list));
      })
      .catch(() => undefined);
    return () => {
      live = false;
    };
  }, []);
  return devices;
}

export function AudioSettings() {
  const { t } = useTranslation();
  const s = useSubtitleSettings();
  const devices = useAudioDevices();
  const chooseDevice = (name: string) => {
    writeSubtitleSettings({ audioDevice: name });
    void setPropertyQuietly('audio-device', name);
  };
  // A stored device the player does not list now stays choosable.
  const listed = devices.some((device) => device.name === s.audioDevice) || s.audioDevice === 'auto';
  return (
    <>
      <Section title={t('settings:subtitles.audioProcessingTitle')} text={t('settings:subtitles.audioProcessingSub')}>
        <SettingSwitch
          label={t('settings:subtitles.normalizeLoudness')}
          hint={t('settings:subtitles.normalizeLoudnessSub')}
          checked={s.audioNormalize === true}
          onChange={(on) => changeAudio({ audioNormalize: on })}
        />
        <SettingSwitch
          label={t('settings:subtitles.downmixStereo')}
          hint={t('settings:subtitles.downmixStereoSub')}
          checked={s.audioDownmixStereo === true}
          onChange={(on) => changeAudio({ audioDownmixStereo: on })}
        />
        <fieldset className="subtitles-profiles">
          <legend className="subtitles-field-label">{t('settings:subtitles.audioProfile')}</legend>
          <small className="subtitles-field-hint">{t('settings:subtitles.audioProfileSub')}</small>
          <div className="subtitles-profile-list">
            {AUDIO_PROFILES.map((profile) => (
              <button
                key={profile.id}
                type="button"
                className={`subtitles-profile${s.audioProfile === profile.id ? ' is-active' : ''}`}
                aria-pressed={s.audioProfile === profile.id}
                data-profile={profile.id}
                onClick={() => changeAudio({ audioProfile: profile.id })}
              >
                <span className="subtitles-profile-label">{t(profile.label)}</span>
                <small className="subtitles-profile-text">{t(profile.description)}</small>
              </button>
            ))}
          </div>
        </fieldset>
      </Section>
      <Section title={t('settings:subtitles.volumeBoostTitle')} text={t('settings:subtitles.volumeBoostSub')}>
        <Field label={t('settings:subtitles.maxVolumeBoost')} hint={t('settings:subtitles.maxVolumeBoostSub')}>
          {(id) => (
            <select id={id} className="modal-input subtitles-select" value={String(s.audioMaxVolume)} onChange={(event) => changeAudio({ audioMaxVolume: Number(event.target.value) })}>
              {MAX_VOLUME_OPTIONS.map((option) => (
                <option key={option.value} value={option.value}>
                  {t(option.label)}
                </option>
              ))}
            </select>
          )}
        </Field>
      </Section>
      <Section title={t('settings:subtitles.audioLanguageSettings')} text={t('settings:subtitles.audioLanguageSettingsSub')}>
        <LanguageField
          label={t('settings:subtitles.defaultAudioLanguage')}
          hint={t('settings:subtitles.defaultAudioLanguageSub')}
          value={s.defaultAudioLanguage}
          none={{ value: 'default', label: t('common:default') }}
          onChange={(code) => writeSubtitleSettings({ defaultAudioLanguage: code })}
        />
      </Section>
      <Section title={t('settings:subtitles.audioOutputDevice')} text={t('settings:subtitles.audioOutputDeviceSub')}>
        <Field label={t('settings:subtitles.audioDevice')} hint={t('settings:subtitles.audioDeviceSub')}>
          {(id) => (
            <select id={id} className="modal-input subtitles-select" value={s.audioDevice} onChange={(event) => chooseDevice(event.target.value)}>
              <option value="auto">{t('settings:subtitles.defaultAutoselect')}</option>
              {!listed && <option value={s.audioDevice}>{s.audioDevice}</option>}
              {devices.map((device) => (
                <option key={device.name} value={device.name}>
                  {device.label}
                </option>
              ))}
            </select>
          )}
        </Field>
      </Section>
    </>
  );
}
