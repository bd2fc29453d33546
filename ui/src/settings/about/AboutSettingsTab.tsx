// Settings > About: the version, the project's links, the application icon,
// the yt-dlp helper (where it is, its version, an update), the update check
// and the changelog. Links open only as web addresses in the user's browser.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { invoke } from '../../bridge';
import { APP_ICON_KEY, APP_ICONS, appIconPicture, chosenAppIcon, DEFAULT_APP_ICON, type AppIconId } from '../../common/appIcons';
import { ChangelogView } from '../../common/changelog/ChangelogView';
import { changelogText } from '../../common/changelog/changelogText';
import { readStoredText, writeStoredText } from '../../common/storage';
import { openUpdateDialog } from '../../common/updateDialogOpener';
import { ABOUT_LINKS, isWebAddress, ytdlpOutcome, ytdlpShown, type YtDlpOutcome, type YtDlpShown } from './aboutLinks';
import '../playback/playbackSettings.css';
import '../interface/generalTabs.css';

function openLink(url: string) {
  if (!isWebAddress(url)) return;
  invoke('open_external_url', { url }).catch(() => undefined);
}

function useAppVersion(): string | null {
  const [version, setVersion] = useState<string | null>(null);
  useEffect(() => {
    let gone = false;
    invoke<unknown>('plugin:app|version', {})
      .then((answer) => {
        if (!gone && typeof answer === 'string') setVersion(answer);
      })
      .catch(() => undefined);
    return () => {
      gone = true;
    };
  }, []);
  return version;
}

function AppIconChooser() {
  const { t } = useTranslation();
  const [chosen, setChosen] = useState<AppIconId>(() => chosenAppIcon(readStoredText(APP_ICON_KEY)));
  const [applying, setApplying] = useState<AppIconId | null>(null);

  const choose = (id: AppIconId) => {
    // The choice is kept whatever the desktop answers; the next start applies it again.
    setChosen(id);
    writeStoredText(APP_ICON_KEY, id);
    setApplying(id);
    invoke('set_app_icon', { iconId: id })
      .catch(() => undefined)
      .finally(() => setApplying((current) => (current === id ? null : current)));
  };

  return (
    <section className="playback-card" aria-labelledby="about-icon-title">
      <h4 className="playback-card-title" id="about-icon-title">
        {t('settings:about.appIconTitle')}
      </h4>
      <p className="general-hint">{t('settings:about.appIconDescription')}</p>
      <div className="general-icons" role="radiogroup" aria-labelledby="about-icon-title">
        {APP_ICONS.map((id) => {
          const name = t(`settings:about.icons.${id}.name`);
          return (
            <button
              key={id}
              type="button"
              role="radio"
              className="general-icon"
              data-icon={id}
              aria-checked={chosen === id}
              aria-label={name}
              onClick={() => choose(id)}
            >
              {id === DEFAULT_APP_ICON && <span className="general-icon-badge">{t('common:default')}</span>}
              {chosen === id && (
                <span className="general-icon-tick" aria-hidden="true">
                  ✓
                </span>
              )}
              <img src={appIconPicture(id)} alt="" />
              <span className="general-icon-name">{name}</span>
              <span className="general-icon-description">{t(`settings:about.icons.${id}.description`)}</span>
              {applying === id && <span className="general-status">{t('settings:about.appIconApplying')}</span>}
            </button>
          );
        })}
      </div>
    </section>
  );
}

function YtDlpSection() {
  const { t } = useTranslation();
  const [shown, setShown] = useState<YtDlpShown | null>(null);
  const [updating, setUpdating] = useState(false);
  const [outcome, setOutcome] = useState<YtDlpOutcome | null>(null);

  useEffect(() => {
    let gone = false;
    invoke<unknown>('ytdlp_info', {})
      .then((answer) => ytdlpShown(answer), () => ({ path: null, version: null }))
      .then((next) => {
        if (!gone) setShown(next);
      });
    return () => {
      gone = true;
    };
  }, []);

  const update = async () => {
    setUpdating(true);
    setOutcome(null);
    try {
      const next = ytdlpOutcome(await invoke<unknown>('update_ytdlp', {}));
      setOutcome(next);
      if (next.kind === 'updated' && next.shown) setShown(next.shown);
    } catch (error) {
      setOutcome({ kind: 'error', message: error instanceof Error ? error.message : String(error) });
    } finally {
      setUpdating(false);
    }
  };

  const outcomeText = (value: YtDlpOutcome): string => {
    switch (value.kind) {
      case 'upToDate':
        return t('settings:about.ytdlpUpToDate', { version: value.version });
      case 'updated':
        return t('settings:about.ytdlpUpdated', { version: value.version });
      case 'notSupported':
        return t('settings:about.ytdlpNotSupported');
      default:
        return t('settings:about.ytdlpError', { message: value.message });
    }
  };

  const notFound = t('settings:about.ytdlpNotInstalled');
  return (
    <section className="playback-card" aria-labelledby="about-ytdlp-title">
      <h4 className="playback-card-title" id="about-ytdlp-title">
        {t('settings:about.ytdlpTitle')}
      </h4>
      <p className="general-hint">{t('settings:about.ytdlpDescription')}</p>
      <div className="general-field">
        <span className="general-field-label">{t('settings:about.ytdlpPath')}</span>
        <code className="general-code" data-field="ytdlp-path">
          {shown === null ? t('settings:about.ytdlpChecking') : (shown.path ?? notFound)}
        </code>
      </div>
      <div className="general-field">
        <span className="general-field-label">{t('settings:about.version')}</span>
        <code className="general-code" data-field="ytdlp-version">
          {shown === null ? t('settings:about.ytdlpChecking') : (shown.version ?? notFound)}
        </code>
      </div>
      <div className="general-inline">
        <button type="button" className="general-btn" disabled={updating} onClick={() => void update()}>
          {updating ? t('settings:about.ytdlpUpdating') : t('settings:about.ytdlpUpdate')}
        </button>
        {outcome !== null && (
          <span className="general-status" role="status">
            {outcomeText(outcome)}
          </span>
        )}
      </div>
    </section>
  );
}

export function AboutSettingsTab() {
  const { t } = useTranslation();
  const version = useAppVersion();
  return (
    <section className="settings-tab-panel general-tab" data-tab="about" aria-labelledby="about-title">
      <h3 className="settings-tab-title" id="about-title">
        {t('settings:about.title')}
      </h3>
      <p className="general-field-label" data-field="app-version">
        <span>{t('settings:about.version')}</span>
        <span className="general-value">{version ?? t('settings:about.loading')}</span>
      </p>
      <div className="general-inline">
        {ABOUT_LINKS.map((link) => (
          <button key={link.id} type="button" className="general-btn" onClick={() => openLink(link.url)}>
            {t(link.labelKey)}
          </button>
        ))}
      </div>
      <AppIconChooser />
      <YtDlpSection />
      <section className="playback-card" aria-labelledby="about-updates-title">
        <h4 className="playback-card-title" id="about-updates-title">
          {t('settings:about.updatesTitle')}
        </h4>
        <p className="general-hint">{t('settings:about.updatesDescription')}</p>
        <div>
          <button type="button" className="general-btn general-btn--primary" onClick={openUpdateDialog}>
            {t('settings:about.checkForUpdates')}
          </button>
        </div>
      </section>
      <section className="playback-card" aria-labelledby="about-changelog-title">
        <h4 className="playback-card-title" id="about-changelog-title">
          {t('settings:about.changelog')}
        </h4>
        <ChangelogView markdown={changelogText} className="general-changelog" />
      </section>
    </section>
  );
}
