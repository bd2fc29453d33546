// Settings > Subtitles & Audio: the subtitle services' accounts and the
// default subtitle look (sub-tab "subtitles"), and the sound options (sub-tab
// "audio"). Every change goes to the settings store's subtitle settings.
import { useEffect, useId, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { SettingsScreenProps } from '../../common/settings/settingsScreen';
import '../metadata/metadataTab.css';
import { SettingsSubTabs, subTabId } from '../panel/SettingsSubTabs';
import { AudioSettings } from './AudioSettings';
import { DefaultProvider, OpenSubtitlesAccount, SubSourceAccount } from './SubtitleAccounts';
import { SubtitleLook } from './SubtitleLook';
import './subtitlesTab.css';

export const SUBTITLES_SUB_TABS = ['subtitles', 'audio'] as const;
type SubTab = (typeof SUBTITLES_SUB_TABS)[number];

const isSubTab = (value: unknown): value is SubTab => (SUBTITLES_SUB_TABS as readonly unknown[]).includes(value);

export function SubtitlesAudioSettingsTab({ pendingSubTab, onSubTabShown }: SettingsScreenProps) {
  const { t } = useTranslation();
  const ids = useId();
  const [subTab, setSubTab] = useState<SubTab>(() => (isSubTab(pendingSubTab) ? pendingSubTab : 'subtitles'));
  useEffect(() => {
    if (!isSubTab(pendingSubTab)) return;
    setSubTab(pendingSubTab);
    onSubTabShown();
  }, [pendingSubTab, onSubTabShown]);

  return (
    <section className="settings-tab-panel subtitles-tab" data-tab="subtitles" aria-labelledby={`${ids}-title`}>
      <h3 className="settings-tab-title" id={`${ids}-title`}>
        {t('settings:tabs.subtitles')}
      </h3>
      <SettingsSubTabs
        tabs={SUBTITLES_SUB_TABS}
        active={subTab}
        labels={{ subtitles: t('settings:subtitles.tabs.subtitles'), audio: t('settings:subtitles.tabs.audio') }}
        label={t('settings:tabs.subtitles')}
        idPrefix={ids}
        panelId={`${ids}-panel`}
        onChange={setSubTab}
      />
      <div id={`${ids}-panel`} role="tabpanel" aria-labelledby={subTabId(ids, subTab)} data-sub-tab={subTab} className="subtitles-tab-panel">
        {subTab === 'subtitles' ? (
          <>
            <SubSourceAccount />
            <OpenSubtitlesAccount />
            <DefaultProvider />
            <SubtitleLook />
          </>
        ) : (
          <AudioSettings />
        )}
      </div>
    </section>
  );
}
