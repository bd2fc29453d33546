// A league's auto-link settings: how team names are matched, the thresholds,
// whether matches wait for review, and the sources and categories searched.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from '../../common/Dialog';
import { DEFAULT_AUTOLINK_CONFIG, useLeagueAutoLinkConfigStore, type AutoLinkConfig } from '../links/autoLinkConfig';
import type { MatchMode } from '../links/scoring';
import type { ScopeChoices } from './scopeChoices';
import { CategoriesPanel, ScopeFooter, SourcesPanel } from './ScopePanels';

export interface AutoLinkSettingsModalProps {
  league: string;
  leagueName: string;
  choices: ScopeChoices;
  onClose(): void;
  /** Saved and closed; a run with these values follows. */
  onSaveAndRun(config: AutoLinkConfig): void;
}

type Tab = 'strategy' | 'sources' | 'categories';

const MODES: [MatchMode, string, string, string][] = [
  ['full', 'sports:matchModeFull', 'sports:matchModeFullDesc', 'sports:matchModeFullTag'],
  ['both', 'sports:matchModeBoth', 'sports:matchModeBothDesc', 'sports:matchModeBothTag'],
  ['nickname', 'sports:matchModeNickname', 'sports:matchModeNicknameDesc', 'sports:matchModeNicknameTag'],
];
const CONFIDENCES: [number, string][] = [
  [0.5, 'sports:confidenceOption50'], [0.6, 'sports:confidenceOption60'], [0.7, 'sports:confidenceOption70'],
  [0.8, 'sports:confidenceOption80'], [0.9, 'sports:confidenceOption90'],
];
const PER_TEAM: [number, string][] = [
  [1, 'sports:candidatesPerTeam1'], [2, 'sports:candidatesPerTeam2'], [3, 'sports:candidatesPerTeam3'], [5, 'sports:candidatesPerTeam5'],
];

export function AutoLinkSettingsModal({ league, leagueName, choices, onClose, onSaveAndRun }: AutoLinkSettingsModalProps) {
  const { t } = useTranslation();
  const store = useLeagueAutoLinkConfigStore();
  const [config, setConfig] = useState<AutoLinkConfig>(() => store.getConfig(league));
  const [tab, setTab] = useState<Tab>('strategy');
  const patch = (change: Partial<AutoLinkConfig>) => setConfig((c) => ({ ...c, ...change }));

  useEffect(() => {
    setConfig(useLeagueAutoLinkConfigStore.getState().getConfig(league));
  }, [league, store.loaded]);

  // The page behind stays where it is while the dialog is open.
  useEffect(() => {
    const before = document.body.style.overflow;
    document.body.style.overflow = 'hidden';
    return () => {
      document.body.style.overflow = before;
    };
  }, []);

  const save = () => store.setConfig(league, config);
  const tabs: [Tab, string, string][] = [
    ['strategy', t('sports:matchStrategy'), config.matchMode.toUpperCase()],
    ['sources', t('sports:sourceScope'), config.sourceIds.length === 0 ? t('sports:allSources') : String(config.sourceIds.length)],
    ['categories', t('sports:categoryScope'), config.categoryIds.length === 0 ? t('sports:allCategories') : String(config.categoryIds.length)],
  ];

  return (
    <Dialog title={`${t('sports:autoLinkSettings')}: ${leagueName}`} onClose={onClose} className="als-dialog" backdrop closeButton>
      <p className="tcs-subtitle">{t('sports:autoLinkSettingsSubtitle', { league: leagueName })}</p>
      <div className="tcs-tabs" role="tablist">
        {tabs.map(([id, label, badge]) => (
          <button key={id} type="button" role="tab" aria-selected={tab === id} onClick={() => setTab(id)}>
            {label} <span className="tcs-count">{badge}</span>
          </button>
        ))}
      </div>
      <div className="als-body">
        {tab === 'strategy' && (
          <div className="als-panel">
            <p className="tcs-muted">{t('sports:matchStrategyDesc')}</p>
            <div className="als-modes" role="radiogroup" aria-label={t('sports:matchStrategy')}>
              {MODES.map(([mode, label, description, tag]) => (
                <label key={mode} className={config.matchMode === mode ? 'als-mode als-mode-on' : 'als-mode'}>
                  <input type="radio" name="als-mode" checked={config.matchMode === mode} onChange={() => patch({ matchMode: mode })} />
                  <span className="als-mode-title">
                    {t(label)} <span className="tcs-tag">{t(tag)}</span>
                  </span>
                  <span className="tcs-muted">{t(description)}</span>
                </label>
              ))}
            </div>
            <h4 className="tcp-heading">{t('sports:confidenceResults')}</h4>
            <label className="als-field">
              {t('sports:minConfidence')}
              <select value={config.minConfidence} onChange={(e) => patch({ minConfidence: Number(e.target.value) })}>
                {CONFIDENCES.map(([value, key]) => (
                  <option key={value} value={value}>
                    {t(key)}
                  </option>
                ))}
              </select>
            </label>
            <label className="als-field">
              {t('sports:channelsPerTeam')}
              <select value={config.maxCandidatesPerTeam} onChange={(e) => patch({ maxCandidatesPerTeam: Number(e.target.value) })}>
                {PER_TEAM.map(([value, key]) => (
                  <option key={value} value={value}>
                    {t(key)}
                  </option>
                ))}
              </select>
            </label>
            <label className="als-check">
              <input type="checkbox" checked={!config.autoApply} onChange={(e) => patch({ autoApply: !e.target.checked })} />
              {t('sports:showSuggestionsForReview')}
              <span className="tcs-muted">{t('sports:showSuggestionsForReviewDesc')}</span>
            </label>
          </div>
        )}
        {tab === 'sources' && (
          <>
            <p className="tcs-muted">{t('sports:sourceScopeDesc')}</p>
            <SourcesPanel sources={choices.sources} chosen={config.sourceIds} onChange={(ids) => patch({ sourceIds: ids })} />
          </>
        )}
        {tab === 'categories' && (
          <>
            <p className="tcs-muted">{t('sports:categoryScopeDesc')}</p>
            <CategoriesPanel
              sources={choices.sources}
              categories={choices.categories}
              sourceIds={config.sourceIds}
              chosen={config.categoryIds}
              onChange={(ids) => patch({ categoryIds: ids })}
            />
          </>
        )}
      </div>
      <ScopeFooter
        onReset={() => {
          store.resetConfig(league);
          setConfig({ ...DEFAULT_AUTOLINK_CONFIG, sourceIds: [], categoryIds: [] });
        }}
        onCancel={onClose}
        onSave={() => {
          save();
          onClose();
        }}
      >
        <button
          type="button"
          className="tcs-button tcs-button-primary"
          onClick={() => {
            save();
            onClose();
            onSaveAndRun(config);
          }}
        >
          {t('sports:saveAndAutoLink')}
        </button>
      </ScopeFooter>
    </Dialog>
  );
}
