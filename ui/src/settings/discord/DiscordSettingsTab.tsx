// Settings > Discord Rich Presence: whether what the user watches shows on
// their Discord profile, and what of it. Every switch writes its setting
// through the overlay, which keeps the settings store (and so the presence)
// in step and saves the file.
import { useTranslation } from 'react-i18next';
import type { SettingsScreenProps } from '../../common/settings/settingsScreen';
import { usePresenceAvailable } from '../../discord';
import { SettingSwitch } from '../security/SettingSwitch';
import './discordTab.css';

const DETAIL_SWITCHES = [
  ['discordHideTitle', 'settings:discord.hideTitle', 'settings:discord.hideTitleDesc', false],
  ['discordShowWhenPaused', 'settings:discord.showPaused', 'settings:discord.showPausedDesc', true],
  ['discordShowWhenBrowsing', 'settings:discord.showBrowsing', 'settings:discord.showBrowsingDesc', true],
  ['discordShowPoster', 'settings:discord.showPoster', 'settings:discord.showPosterDesc', true],
  ['discordShowTimestamp', 'settings:discord.showTimestamp', 'settings:discord.showTimestampDesc', true],
] as const;

function DiscordLogo() {
  return (
    <svg className="discord-tab-logo" viewBox="0 0 24 24" aria-hidden="true" focusable="false">
      <path
        fill="currentColor"
        d="M19.5 5.3A17 17 0 0 0 15.3 4l-.5 1.1a15.7 15.7 0 0 0-5.6 0L8.7 4a17 17 0 0 0-4.2 1.3C1.8 9.3 1.1 13.2 1.4 17a17 17 0 0 0 5.2 2.6l1.1-1.8a11 11 0 0 1-1.7-.8l.4-.3a12.2 12.2 0 0 0 11.2 0l.4.3-1.7.8 1.1 1.8a17 17 0 0 0 5.2-2.6c.4-4.4-.7-8.3-3.1-11.7ZM8.5 14.7c-1 0-1.9-1-1.9-2.1s.8-2.1 1.9-2.1 1.9 1 1.9 2.1-.8 2.1-1.9 2.1Zm7 0c-1 0-1.9-1-1.9-2.1s.8-2.1 1.9-2.1 1.9 1 1.9 2.1-.8 2.1-1.9 2.1Z"
      />
    </svg>
  );
}

export function DiscordSettingsTab({ overlay }: SettingsScreenProps) {
  const { t } = useTranslation();
  const { values, change } = overlay;
  const available = usePresenceAvailable();
  const flag = (key: string, fallback: boolean) => (typeof values[key] === 'boolean' ? (values[key] as boolean) : fallback);
  const enabled = available === true && flag('discordRichPresence', false);

  return (
    <section className="settings-tab-panel discord-tab" data-tab="discord" aria-labelledby="discord-title">
      <div className={enabled ? 'discord-status discord-status--on' : 'discord-status'} role="status">
        <DiscordLogo />
        <div className="discord-status-text">
          <span className="discord-status-caption">{t('settings:discord.integration')}</span>
          <strong className="discord-status-state">
            {enabled ? t('settings:discord.activeStatus') : t('settings:discord.disabledStatus')}
          </strong>
        </div>
        <span className="discord-status-indicator">
          <span className={enabled ? 'discord-status-dot discord-status-dot--on' : 'discord-status-dot'} aria-hidden="true" />
          {enabled ? t('settings:discord.active') : t('settings:discord.inactive')}
        </span>
      </div>
      <h3 className="settings-tab-title" id="discord-title">
        {t('settings:discord.title')}
      </h3>
      <p className="discord-tab-text">{t('settings:discord.description')}</p>
      {available === false ? (
        <p className="discord-tab-unavailable" role="note">
          {t('settings:discord.unavailable')}
        </p>
      ) : (
        <>
          <SettingSwitch
            label={t('settings:discord.showOnDiscord')}
            hint={t('settings:discord.showOnDiscordHint')}
            checked={enabled}
            disabled={available !== true}
            onChange={(on) => change('discordRichPresence', on)}
          />
          {enabled &&
            DETAIL_SWITCHES.map(([key, label, hint, fallback]) => (
              <SettingSwitch
                key={key}
                label={t(label)}
                hint={t(hint)}
                checked={flag(key, fallback)}
                onChange={(on) => change(key, on)}
              />
            ))}
        </>
      )}
    </section>
  );
}
