// Settings > Playback > MPV Player: the engine, hardware decoding, HDR
// tone-mapping, the picture profile and the player's own parameters. The
// engine, the hardware switch and the parameters take effect when the
// program starts again, so changing them offers a restart.
import { useEffect, useId, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { desktopCommands } from '../../bridge/windowObjects/desktopCommands';
import type { SettingsScreenProps } from '../../common/settings/settingsScreen';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { Bridge } from '../../player';
import { DiagnosticCheck } from './DiagnosticCheck';
import { proposePlayerOptions } from './playerOptions';
import { DEFAULT_MPV_PARAMS, HWDEC_OPTIONS, MPV_PARAMS_PLACEHOLDER, MPV_QUALITY_PARAMS, MPV_QUALITY_PROFILES, namesOption, type MpvQuality } from './playbackRules';

type Props = Pick<SettingsScreenProps, 'overlay' | 'modal'>;

const restart = () => desktopCommands.relaunchApp().catch(() => undefined);

function ManagedBadge() {
  const { t } = useTranslation();
  return <span className="playback-badge playback-badge--managed">{t('settings:playback.managedByParams')}</span>;
}

interface CheckRowProps {
  label: string;
  hint: ReactNode;
  checked: boolean;
  managed?: boolean;
  onChange(on: boolean): void;
}

/** A check box card row; while a parameter below manages it, it is disabled, dimmed and badged. */
export function CheckRow({ label, hint, checked, managed = false, onChange }: CheckRowProps) {
  const id = useId();
  return (
    <div className={`playback-check${managed ? ' is-managed' : ''}`}>
      <input id={id} type="checkbox" checked={checked} disabled={managed} aria-describedby={`${id}-hint`} onChange={(event) => onChange(event.target.checked)} />
      <label htmlFor={id} className="playback-check-text">
        <span className="playback-check-label">
          {label}
          {managed && <ManagedBadge />}
        </span>
        <small className="playback-hint" id={`${id}-hint`}>
          {hint}
        </small>
      </label>
    </div>
  );
}

export function MpvSettings({ overlay, modal }: Props) {
  const { t } = useTranslation();
  const ids = useId();
  const { values, change } = overlay;
  const engine = useSettingsStore((s) => s.playerEngine);
  const hdr = useSettingsStore((s) => s.hdrTonemapToSdr === true);
  const hdrQuickToggle = useSettingsStore((s) => s.showHdrQuickToggle === true);
  const quality = useSettingsStore((s) => s.mpvQuality);
  const stored = typeof values.mpvParams === 'string' ? values.mpvParams : '';
  const [text, setText] = useState(stored);
  const [pendingHwdec, setPendingHwdec] = useState<boolean | null>(null);
  const [openParams, setOpenParams] = useState<MpvQuality | null>(null);
  useEffect(() => setText(stored), [stored]);

  const dirty = text !== stored;
  const hwdecStored = values.mpvHwdecEnabled !== false;
  const hwdecManaged = namesOption(text, 'hwdec');
  const hdrManaged = namesOption(text, 'tone-mapping');
  const socksProxy = values.socks5ProxyEnabled === true && String(values.socks5ProxyServer ?? '').trim() !== '';

  const chooseEngine = (next: string) => {
    if (next === engine) return;
    const written = useSettingsStore.getState().setPlayerEngine(next).catch(() => undefined);
    modal.showConfirm(
      t('settings:playback.restartRequired'),
      `${t('settings:playback.engineRestartMessage', { defaultValue: 'Changing the playback engine requires an application restart to take effect.' })} ${t('settings:playback.engineRestartQuestion')}`,
      () => written.then(restart),
      undefined,
      t('settings:playback.engineRestartNow'),
      t('settings:playback.later'),
    );
  };

  const storeParams = (next: string) =>
    proposePlayerOptions('mpvParams', next, (now) => {
      change('mpvParams', now);
      setText(now);
    });

  // The pending hardware value and the edited text are stored together when the user answers.
  const askRestart = (hwdec: boolean | null, edited: string, isDirty: boolean) => {
    const patch: Record<string, unknown> = {};
    if (hwdec !== null) patch.mpvHwdecEnabled = hwdec;
    const save = async () => {
      for (const [key, value] of Object.entries(patch)) change(key, value);
      setPendingHwdec(null);
      return isDirty ? storeParams(edited.trim()) : true;
    };
    modal.showConfirm(
      t('settings:playback.restartRequired'),
      `${t('settings:playback.restartMessage')} ${t('settings:playback.restartQuestion')}`,
      async () => {
        const kept = await save();
        // The program must not restart before the new values are in the settings file.
        await window.storage?.updateSettings(patch).catch(() => undefined);
        if (kept) await restart();
      },
      () => void save(),
      t('settings:playback.restartNow'),
      t('settings:playback.saveOnly'),
      // A press outside or Escape stores nothing; the pending value waits for the next answer.
      true,
    );
  };

  const engines = [
    {
      id: 'sidecar',
      label: t('settings:playback.engineSidecar', { defaultValue: 'Standalone mpv process' }),
      hint: t('settings:playback.engineSidecarDesc', { defaultValue: 'Runs mpv as an isolated external process communicating over an IPC socket.' }),
    },
    {
      id: 'libmpv',
      label: t('settings:playback.engineLibmpv', { defaultValue: 'Embedded libmpv (Default)' }),
      hint: t('settings:playback.engineLibmpvDesc', { defaultValue: 'In-process native playback engine with instant startup, smooth seeking, OpenGL / Vulkan rendering.' }),
    },
  ];
  const qualityTexts: Record<MpvQuality, [string, string]> = {
    performance: [t('settings:playback.mpvQualityPerformance'), t('settings:playback.mpvQualityPerformanceDesc')],
    balanced: [t('settings:playback.mpvQualityBalanced'), t('settings:playback.mpvQualityBalancedDesc')],
    quality: [t('settings:playback.mpvQualityQuality'), t('settings:playback.mpvQualityQualityDesc')],
  };
  const engineTitle = t('settings:playback.engineLabel', { defaultValue: 'Playback Engine' });

  return (
    <div className="playback-section">
      <div className="playback-card">
        <h4 className="playback-card-title">
          {engineTitle}
          <span className="playback-badge">{engine === 'libmpv' ? t('settings:playback.engineLibmpvBadge') : t('settings:playback.engineSidecarBadge')}</span>
        </h4>
        <div role="radiogroup" aria-label={engineTitle} className="playback-radios">
          {engines.map((entry) => (
            <label key={entry.id} className={`playback-radio${engine === entry.id ? ' is-selected' : ''}`}>
              <input type="radio" name={`${ids}-engine`} value={entry.id} checked={engine === entry.id} onChange={() => chooseEngine(entry.id)} />
              <span className="playback-check-text">
                <span className="playback-check-label">{entry.label}</span>
                <small className="playback-hint">{entry.hint}</small>
              </span>
            </label>
          ))}
        </div>
      </div>

      <div className={`playback-card${hwdecManaged ? ' is-dimmed' : ''}`}>
        <CheckRow
          label={t('settings:playback.hwdecLabel')}
          hint={
            hwdecManaged
              ? t('settings:playback.hwdecOverriddenHint')
              : (
                  <>
                    {t('settings:playback.hwdecHintPrefix')} <code>{HWDEC_OPTIONS[0]}</code> {t('settings:playback.hwdecHintMid')}{' '}
                    <code>{HWDEC_OPTIONS[1]}</code> {t('settings:playback.hwdecHintSuffix')}
                  </>
                )
          }
          checked={pendingHwdec ?? hwdecStored}
          managed={hwdecManaged}
          onChange={(on) => {
            setPendingHwdec(on);
            askRestart(on, text, dirty);
          }}
        />
      </div>

      <div className={`playback-card${hdrManaged ? ' is-dimmed' : ''}`}>
        <CheckRow
          label={t('settings:playback.hdrTonemapLabel')}
          hint={t('settings:playback.hdrTonemapHint')}
          checked={hdr}
          managed={hdrManaged}
          onChange={(on) => {
            useSettingsStore.getState().setHdrTonemapToSdr(on);
            // The stored value stays when no player is running to take it.
            Bridge.applyHdrSettings(on).catch(() => undefined);
          }}
        />
        <CheckRow
          label={t('settings:playback.showHdrQuickToggleLabel')}
          hint={t('settings:playback.showHdrQuickToggleHint')}
          checked={hdrQuickToggle}
          onChange={(on) => useSettingsStore.getState().setShowHdrQuickToggle(on)}
        />
      </div>

      <div className="playback-card">
        <h4 className="playback-card-title">{t('settings:playback.mpvQualityLabel')}</h4>
        <p className="playback-hint">{t('settings:playback.mpvQualityHint')}</p>
        <div role="radiogroup" aria-label={t('settings:playback.mpvQualityLabel')} className="playback-radios">
          {MPV_QUALITY_PROFILES.map((profile) => {
            const params = MPV_QUALITY_PARAMS[profile.id];
            return (
              <div key={profile.id} className={`playback-radio${quality === profile.id ? ' is-selected' : ''}`}>
                <label className="playback-radio-main">
                  <input
                    type="radio"
                    name={`${ids}-quality`}
                    value={profile.id}
                    checked={quality === profile.id}
                    onChange={() => void useSettingsStore.getState().setMpvQuality(profile.id)}
                  />
                  <span className="playback-check-text">
                    <span className="playback-check-label">{qualityTexts[profile.id][0]}</span>
                    <small className="playback-hint">{qualityTexts[profile.id][1]}</small>
                  </span>
                </label>
                {params !== undefined && (
                  <>
                    <button
                      type="button"
                      className="playback-link"
                      aria-expanded={openParams === profile.id}
                      onClick={() => setOpenParams(openParams === profile.id ? null : profile.id)}
                    >
                      {openParams === profile.id ? t('settings:playback.mpvQualityHideParams') : t('settings:playback.mpvQualityShowParams')}
                    </button>
                    {openParams === profile.id && <pre className="playback-params-list">{params.join('\n')}</pre>}
                  </>
                )}
              </div>
            );
          })}
        </div>
      </div>

      <div className="playback-card">
        <label className="playback-card-title" htmlFor={`${ids}-params`}>
          {t('settings:playback.mpvParamsLabel')}
        </label>
        <p className="playback-hint">{t('settings:playback.mpvParamsHint')}</p>
        <p className="playback-hint playback-example">{t('settings:playback.mpvParamsExample')}</p>
        {socksProxy && (
          <p className="playback-note" role="note">
            {t('settings:playback.socksProxyNote')}
          </p>
        )}
        <textarea
          id={`${ids}-params`}
          className="modal-input playback-params"
          rows={12}
          spellCheck={false}
          placeholder={MPV_PARAMS_PLACEHOLDER}
          value={text}
          onChange={(event) => setText(event.target.value)}
        />
        <div className="playback-actions">
          <button type="button" className="playback-btn playback-btn--primary" disabled={!dirty} onClick={() => askRestart(pendingHwdec, text, dirty)}>
            {dirty ? t('settings:playback.saveChanges') : t('settings:playback.saved')}
          </button>
          <button
            type="button"
            className="playback-btn"
            onClick={() =>
              modal.showConfirm(t('settings:playback.resetDefaults'), t('settings:playback.resetConfirm'), () => void storeParams(DEFAULT_MPV_PARAMS))
            }
          >
            {t('settings:playback.resetDefaults')}
          </button>
          <button
            type="button"
            className="playback-btn playback-btn--danger"
            onClick={() =>
              modal.showConfirm(t('settings:playback.clearAll'), t('settings:playback.clearConfirm'), () => void storeParams(''))
            }
          >
            {t('settings:playback.clearAll')}
          </button>
        </div>
        <DiagnosticCheck label={t('settings:playback.checkLoadedParams')} command="mpv_get_params_debug" />
      </div>
    </div>
  );
}
