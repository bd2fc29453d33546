// Settings > Playback > Popout Player: the external player program and the
// pop-out window's options with its own player parameters.
import { useEffect, useId, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { SettingsScreenProps } from '../../common/settings/settingsScreen';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { SettingSwitch } from '../security/SettingSwitch';
import { CheckRow } from './MpvSettings';
import { proposePlayerOptions } from './playerOptions';
import { EXTERNAL_PLAYER_PLACEHOLDER, namesOption } from './playbackRules';

export function PopoutPlayerSettings({ overlay }: Pick<SettingsScreenProps, 'overlay'>) {
  const { t } = useTranslation();
  const ids = useId();
  const { values, change } = overlay;
  // The desktop writes the program path after its own file chooser; the page only shows it.
  const playerPath = useSettingsStore((s) => (typeof s.externalPlayerPath === 'string' ? s.externalPlayerPath : ''));
  const stored = typeof values.popoutMpvParams === 'string' ? values.popoutMpvParams : '';
  const [text, setText] = useState(stored);
  useEffect(() => setText(stored), [stored]);
  const paramsOn = values.popoutMpvParamsEnabled === true;
  const dirty = text.trim() !== stored;
  const storeParams = (next: string) =>
    proposePlayerOptions('popoutMpvParams', next, (now) => {
      change('popoutMpvParams', now);
      setText(now);
    });

  return (
    <div className="playback-section">
      <h4 className="playback-card-title">{t('settings:playback.externalPlayerTitle')}</h4>
      <p className="playback-hint">{t('settings:playback.externalPlayerDesc')}</p>
      <div className="playback-card">
        <label className="playback-number-label" htmlFor={`${ids}-path`}>
          {t('settings:playback.playerPathLabel')}
        </label>
        <div className="playback-path-row">
          <input
            id={`${ids}-path`}
            className="modal-input playback-path"
            readOnly
            value={playerPath}
            placeholder={EXTERNAL_PLAYER_PLACEHOLDER}
            aria-describedby={`${ids}-path-hint`}
          />
          <button
            type="button"
            className="playback-btn"
            onClick={() => void useSettingsStore.getState().choosePath('externalPlayerPath').catch(() => undefined)}
          >
            {t('settings:playback.browse')}
          </button>
        </div>
        <small className="playback-hint" id={`${ids}-path-hint`}>
          {t('settings:playback.playerPathHint')}
        </small>
        <SettingSwitch
          label={t('settings:playback.reusePlayer')}
          hint={t('settings:playback.reusePlayerSub')}
          checked={values.externalPlayerReuse === true}
          onChange={(on) => change('externalPlayerReuse', on)}
        />
      </div>

      <h4 className="playback-card-title">{t('settings:playback.popoutTitle')}</h4>
      <p className="playback-hint">{t('settings:playback.popoutDesc')}</p>
      <div className="playback-card">
        <SettingSwitch
          label={t('settings:playback.stopMain')}
          hint={t('settings:playback.stopMainSub')}
          checked={values.popoutStopMain !== false}
          onChange={(on) => change('popoutStopMain', on)}
        />
        <SettingSwitch
          label={t('settings:playback.alwaysOnTop')}
          hint={t('settings:playback.alwaysOnTopSub')}
          checked={values.popoutAlwaysOnTop === true}
          onChange={(on) => change('popoutAlwaysOnTop', on)}
        />
        <CheckRow
          label={t('settings:playback.hwdecLabel')}
          hint={t('settings:playback.popoutHwdecHint')}
          checked={values.popoutHwdecEnabled !== false}
          managed={paramsOn && namesOption(text, 'hwdec')}
          onChange={(on) => change('popoutHwdecEnabled', on)}
        />
        <SettingSwitch
          label={t('settings:playback.extraParams')}
          hint={t('settings:playback.extraParamsSub')}
          checked={paramsOn}
          onChange={(on) => change('popoutMpvParamsEnabled', on)}
        />
        {paramsOn && (
          <>
            <label className="playback-number-label" htmlFor={`${ids}-params`}>
              {t('settings:playback.extraParamsLabel')}
            </label>
            <small className="playback-hint">{t('settings:playback.extraParamsHint')}</small>
            <textarea
              id={`${ids}-params`}
              className="modal-input playback-params"
              rows={8}
              spellCheck={false}
              value={text}
              onChange={(event) => setText(event.target.value)}
            />
            <div className="playback-actions">
              <button type="button" className="playback-btn playback-btn--primary" disabled={!dirty} onClick={() => void storeParams(text.trim())}>
                {t('settings:playback.saveChanges')}
              </button>
              <button type="button" className="playback-btn playback-btn--danger" onClick={() => void storeParams('')}>
                {t('settings:playback.clearAll')}
              </button>
            </div>
          </>
        )}
      </div>
    </div>
  );
}
