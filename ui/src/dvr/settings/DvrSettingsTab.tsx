// The DVR screen's Settings tab: where recordings and downloads go, the
// default paddings, the automatic cleanup and conversion, and the
// recorder's stream options. Each control saves its own key as it changes;
// there is no save for the whole tab.
import { useEffect, useId, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useModalDialog } from '../../common/useModalDialog';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import {
  AUTO_CONVERT_CHOICES,
  customEndPadding,
  END_PADDING_FLOOR,
  KEEP_DAYS_CHOICES,
  minutesText,
  START_PADDING_MAX,
  type ReconnectStrategy,
} from './settingsRules';
import { ExtraArgsField } from './ExtraArgsField';
import { ChoiceRow, SettingsSection, SliderRow, SwitchRow } from './settingControls';
import { useDvrSettingsValues } from './useDvrSettingsValues';
import './dvrSettings.css';

const RECONNECT_CHOICES: readonly ReconnectStrategy[] = ['auto', 'aggressive', 'off'];
const keepDaysValue = (days: number | null) => (days === null ? 'null' : String(days));

export function DvrSettingsTab() {
  const { t } = useTranslation();
  const ids = useId();
  const dialogs = useModalDialog();
  const { values, loading, change, chooseStorageFolder } = useDvrSettingsValues();
  const downloadsPath = useSettingsStore((s) => (typeof s.downloadsPath === 'string' ? s.downloadsPath : ''));
  const separateFolders = useSettingsStore((s) => s.separateDownloadFolders !== false);
  const [customText, setCustomText] = useState('');
  useEffect(() => setCustomText(minutesText(values.endPadding)), [values.endPadding]);

  if (loading) {
    return (
      <div className="dvr-loading" role="status">
        <div className="vod-spinner" aria-hidden="true" />
        <span>{t('common:loading')}</span>
      </div>
    );
  }

  const duration = (seconds: number) =>
    seconds === 0
      ? t('common:none')
      : seconds < 60
        ? t('dvr:seconds', { n: seconds })
        : t('settings:dvr.min', { count: Math.floor(seconds / 60) });
  const failed = (message: string) => dialogs.showError(t('common:contextMenu.error'), message);
  const pick = (choose: () => Promise<unknown>, message: string) => () => {
    choose().catch(() => failed(message));
  };
  const convertLabels = {
    none: t('settings:dvr.keepOriginal'),
    mp4: t('settings:dvr.convertMp4'),
    mkv: t('settings:dvr.convertMkv'),
  };
  const reconnectLabels = {
    auto: t('settings:dvr.reconnectAuto'),
    aggressive: t('settings:dvr.reconnectAggressive'),
    off: t('settings:dvr.reconnectOff'),
  };
  const endMax = Math.max(END_PADDING_FLOOR, values.endPadding);
  const customSeconds = customEndPadding(customText);

  return (
    <div className="dvr-settings">
      <SettingsSection title={t('settings:dvr.storageLocation')} description={t('settings:dvr.storageLocationSub')}>
        {values.storagePath === '' && (
          <p className="dvr-settings-warning" role="note">
            <span aria-hidden="true">{'\u26A0\uFE0F '}</span>
            {t('settings:dvr.storagePathRequired')}
          </p>
        )}
        <FolderRow
          label={t('settings:dvr.storageLocation')}
          path={values.storagePath}
          placeholder={t('settings:dvr.defaultLocation')}
          onBrowse={pick(chooseStorageFolder, t('settings:dvr.errSelectDir'))}
        />
      </SettingsSection>

      <SettingsSection title={t('settings:dvr.downloadsLocation')} description={t('settings:dvr.downloadsLocationSub')}>
        <FolderRow
          label={t('settings:dvr.downloadsLocation')}
          path={downloadsPath}
          placeholder={t('settings:dvr.askEveryTime')}
          onBrowse={pick(() => useSettingsStore.getState().choosePath('downloadsPath'), t('settings:dvr.errSelectDownloadsDir'))}
        />
        <SwitchRow
          label={t('settings:dvr.separateDownloadFolders')}
          hint={t('settings:dvr.separateDownloadFoldersSub')}
          checked={separateFolders}
          onChange={(on) => {
            useSettingsStore.getState().setSeparateDownloadFolders(on);
            change('separateDownloadFolders', 'separate_download_folders', on);
          }}
        />
      </SettingsSection>

      <SettingsSection title={t('settings:dvr.recordingPadding')} description={t('settings:dvr.recordingPaddingSub')}>
        <SliderRow
          label={t('settings:dvr.startPadding')}
          value={values.startPadding}
          min={0}
          max={START_PADDING_MAX}
          step={15}
          badge={duration(values.startPadding)}
          scale={[t('common:none'), duration(START_PADDING_MAX)]}
          onChange={(seconds) => change('startPadding', 'default_start_padding_sec', seconds)}
        />
        <SliderRow
          label={t('settings:dvr.endPadding')}
          value={values.endPadding}
          min={0}
          max={endMax}
          step={30}
          badge={duration(values.endPadding)}
          scale={[t('common:none'), duration(endMax)]}
          onChange={(seconds) => change('endPadding', 'default_end_padding_sec', seconds)}
        />
        <div className="dvr-settings-field">
          <label className="dvr-settings-label" htmlFor={`${ids}-custom`}>
            {t('settings:dvr.customEndPadding')}
          </label>
          <div className="dvr-settings-inline">
            <input
              id={`${ids}-custom`}
              className="dvr-settings-input dvr-settings-number"
              type="number"
              min={0}
              step="any"
              placeholder={t('settings:dvr.customMinutesPlaceholder')}
              value={customText}
              onChange={(event) => setCustomText(event.target.value)}
            />
            <button
              type="button"
              className="dvr-settings-button primary"
              disabled={customSeconds === null}
              onClick={() => {
                if (customSeconds === null) return;
                change('endPadding', 'default_end_padding_sec', customSeconds);
                setCustomText(minutesText(customSeconds));
              }}
            >
              {t('common:save')}
            </button>
          </div>
        </div>
      </SettingsSection>

      <SettingsSection title={t('settings:dvr.storageManagement')} description={t('settings:dvr.storageManagementSub')}>
        <SwitchRow
          label={t('settings:dvr.autoCleanup')}
          hint={t('settings:dvr.autoCleanupSub')}
          checked={values.autoCleanup}
          onChange={(on) => change('autoCleanup', 'auto_cleanup_enabled', on)}
        />
        {values.autoCleanup && (
          <>
            <SliderRow
              label={t('settings:dvr.maxDiskUsage')}
              value={values.maxDiskUsage}
              min={50}
              max={95}
              step={5}
              badge={`${values.maxDiskUsage}%`}
              scale={['50%', '95%']}
              note={t('settings:dvr.maxDiskUsageSub')}
              onChange={(percent) => change('maxDiskUsage', 'max_disk_usage_percent', percent)}
            />
            <ChoiceRow
              label={t('settings:dvr.keepRecordingsFor')}
              value={keepDaysValue(values.keepDays)}
              options={KEEP_DAYS_CHOICES.map((days) => ({
                value: keepDaysValue(days),
                label: days === null ? t('settings:dvr.indefinitely') : t('settings:dvr.days', { count: days }),
              }))}
              onChange={(chosen) => change('keepDays', 'keep_recordings_days', chosen === 'null' ? null : Number(chosen))}
            />
          </>
        )}
      </SettingsSection>

      <SettingsSection title={t('settings:dvr.autoConvert')} description={t('settings:dvr.autoConvertSub')}>
        <ChoiceRow
          label={t('settings:dvr.autoConvert')}
          labelHidden
          value={values.autoConvert}
          options={AUTO_CONVERT_CHOICES.map((format) => ({ value: format, label: convertLabels[format] }))}
          onChange={(format) => change('autoConvert', 'auto_convert_format', format)}
        />
      </SettingsSection>

      <SettingsSection title={t('settings:dvr.streamCompatibility')} description={t('settings:dvr.streamCompatibilitySub')}>
        <SwitchRow
          label={t('settings:dvr.permissiveHls')}
          hint={t('settings:dvr.permissiveHlsSub')}
          checked={values.permissiveHls}
          onChange={(on) => change('permissiveHls', 'allow_permissive_hls_extensions', on)}
        />
        <ChoiceRow
          label={t('settings:dvr.reconnectStrategy')}
          value={values.reconnectStrategy}
          options={RECONNECT_CHOICES.map((strategy) => ({ value: strategy, label: reconnectLabels[strategy] }))}
          hint={t('settings:dvr.reconnectStrategySub')}
          onChange={(strategy) => change('reconnectStrategy', 'reconnect_strategy', strategy)}
        />
        <div className="dvr-settings-field">
          <span className="dvr-settings-label">{t('settings:dvr.extraArgsTitle')}</span>
          <p className="dvr-settings-hint">{t('settings:dvr.extraArgsSub')}</p>
          <ExtraArgsField
            label={t('settings:dvr.extraInputArgs')}
            placeholder={t('settings:dvr.extraInputArgsPlaceholder')}
            stored={values.extraInputArgs}
            onSave={(text) => change('extraInputArgs', 'extra_input_args', text)}
          />
          <ExtraArgsField
            label={t('settings:dvr.extraOutputArgs')}
            placeholder={t('settings:dvr.extraOutputArgsPlaceholder')}
            stored={values.extraOutputArgs}
            onSave={(text) => change('extraOutputArgs', 'extra_output_args', text)}
          />
        </div>
      </SettingsSection>
      <dialogs.ModalComponent />
    </div>
  );
}

interface FolderRowProps {
  label: string;
  path: string;
  placeholder: string;
  onBrowse(): void;
}

/** A folder shown read-only, changed only through the desktop's chooser. */
function FolderRow({ label, path, placeholder, onBrowse }: FolderRowProps) {
  const { t } = useTranslation();
  return (
    <div className="dvr-settings-inline">
      <input className="dvr-settings-input dvr-settings-path" type="text" readOnly aria-label={label} value={path} placeholder={placeholder} />
      <button type="button" className="dvr-settings-button" onClick={onBrowse}>
        {t('common:browse')}
      </button>
    </div>
  );
}
