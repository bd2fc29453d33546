// "Smart Failover Group Clustering": the scan's rules and scope, then its
// proposals, saved one by one or all at once through the failover operations.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from '../common/Dialog';
import { errorMessage } from '../common/redact';
import { type CategoryChoice, CategoriesTab, DEFAULT_RULES, RulesTab, type ScanRules, SourcesTab } from './clusteringTabs';
import { loadTreeCategories, type TreeCategory } from './editorData';
import { MemberBadge, useEnabledSources } from './failoverParts';
import { addFailoverMembers, createFailoverGroupsBulk } from './groups';
import { type ClusteringResult, type ProposedGroup, proposeFailoverGroups } from './smartScan';

export interface SmartFailoverClusteringProps {
  onClose(): void;
  /** A save went through: the group list reloads. */
  onSaved(): void;
}

type Tab = 'rules' | 'sources' | 'categories' | 'results';
const TABS: readonly [Tab, string][] = [
  ['rules', 'settings:failover.tabStrategy'],
  ['sources', 'settings:failover.tabSources'],
  ['categories', 'settings:failover.tabCategories'],
  ['results', 'settings:failover.tabSuggestions'],
];

const percent = (score: number) => Math.round(score * 100);

export function SmartFailoverClustering({ onClose, onSaved }: SmartFailoverClusteringProps) {
  const { t } = useTranslation('settings');
  const sources = useEnabledSources().filter((source) => source.name !== '');
  const [tab, setTab] = useState<Tab>('rules');
  const [rules, setRules] = useState<ScanRules>(DEFAULT_RULES);
  const [sourceChoice, setSourceChoice] = useState<string[]>([]);
  const [categories, setCategories] = useState<TreeCategory[]>([]);
  const [categoryChoice, setCategoryChoice] = useState<CategoryChoice>(null);
  const [result, setResult] = useState<ClusteringResult | null>(null);
  const [running, setRunning] = useState(false);
  const [saved, setSaved] = useState<ReadonlySet<string>>(new Set());
  const [dismissed, setDismissed] = useState<ReadonlySet<string>>(new Set());
  const [saving, setSaving] = useState<number | null>(null);
  const [failure, setFailure] = useState<string | null>(null);

  const sourceIds = sources.map((s) => s.id).join('\n');
  useEffect(() => {
    loadTreeCategories(sourceIds === '' ? [] : sourceIds.split('\n')).then(setCategories, () => setCategories([]));
  }, [sourceIds]);
  const scopedSources = sourceChoice.length === 0 ? sources : sources.filter((s) => sourceChoice.includes(s.id));

  const run = () => {
    setTab('results');
    setRunning(true);
    setSaved(new Set());
    setDismissed(new Set());
    setFailure(null);
    proposeFailoverGroups({
      ...rules,
      sourceIds: sourceChoice.length === 0 ? undefined : sourceChoice,
      // The explicit empty choice does not narrow the scan.
      categoryIds: categoryChoice === null || categoryChoice.length === 0 ? undefined : categoryChoice,
    }).then(setResult, () => setResult({ groups: [], additions: [] })).finally(() => setRunning(false));
  };

  const save = (work: () => Promise<unknown>, keys: string[], count: number) => {
    setSaving(count);
    setFailure(null);
    work().then(
      () => {
        setSaved((current) => new Set([...current, ...keys]));
        onSaved();
      },
      (error: unknown) => setFailure(errorMessage(error) || t('failover.failedToSave')),
    ).finally(() => setSaving(null));
  };
  const toSave = (groups: readonly ProposedGroup[]) => groups.map((group) => ({ name: group.name, streamIds: group.channels.map((c) => c.channel.stream_id) }));

  const proposals = (result?.groups ?? []).filter((group) => !dismissed.has(group.key));
  const unsaved = proposals.filter((group) => !saved.has(group.key));
  const everySaved = result !== null && result.groups.length > 0 && unsaved.length === 0 && proposals.length > 0;
  const savedStreams = proposals.filter((g) => saved.has(g.key)).reduce((sum, g) => sum + g.channels.length, 0);
  const busy = saving !== null;
  const categoryBadge = categoryChoice === null ? null : categoryChoice.length;

  return (
    <Dialog title={t('failover.autoClusterTitle')} onClose={onClose} className="failover-screen failover-clustering" backdrop closeOnOutsidePress={false}
      onEscapeKeyDown={(event) => event.stopPropagation()}>
      <div className="collections-tabs" role="tablist">
        {TABS.map(([id, label]) => (
          <button key={id} type="button" role="tab" aria-selected={tab === id} className={`collections-tab${tab === id ? ' active' : ''}`} onClick={() => setTab(id)}>
            {t(label)}
            {id === 'categories' && categoryBadge !== null && <span className="collections-count">{categoryBadge}</span>}
          </button>
        ))}
      </div>
      <div className="failover-clustering-body" role="tabpanel">
        {tab === 'rules' && <RulesTab rules={rules} onChange={setRules} />}
        {tab === 'sources' && <SourcesTab sources={sources} selected={sourceChoice} onChange={setSourceChoice} />}
        {tab === 'categories' && <CategoriesTab sources={scopedSources} categories={categories.filter((c) => scopedSources.some((s) => s.id === c.source_id))}
          choice={categoryChoice} onChange={setCategoryChoice} />}
        {tab === 'results' && (
          <div className="failover-results">
            {failure !== null && (
              <div className="failover-banner error" role="alert">
                <span>{failure}</span>
                <button type="button" className="collections-icon-button" aria-label={t('common:close')} onClick={() => setFailure(null)}>✕</button>
              </div>
            )}
            {running && <p className="failover-empty" role="status"><span className="guide-spinner" aria-hidden="true" />{t('failover.scanningChannels')}</p>}
            {!running && result !== null && result.groups.length === 0 && result.additions.length === 0 && (
              <p className="failover-empty">{t('failover.noGroupsFound')}</p>
            )}
            {!running && everySaved && (
              <div className="failover-saved" role="status">
                <strong>{t('failover.allGroupsSaved', { count: proposals.length })}</strong>
                <span>{t('failover.streamsAddedToDatabase', { count: savedStreams })}</span>
                <button type="button" className="collections-button primary" onClick={onClose}>{t('failover.doneViewGroups')}</button>
              </div>
            )}
            {!running && result !== null && (result.groups.length > 0 || result.additions.length > 0) && !everySaved && (
              <div className="failover-toolbar">
                <strong>{t('failover.foundSummary', {
                  groups: proposals.length,
                  channels: proposals.reduce((sum, g) => sum + g.channels.length, 0),
                  additions: result.additions.length,
                })}</strong>
                <span className="failover-toolbar-gap" />
                {unsaved.length > 0 && (
                  <button type="button" className="collections-button primary" disabled={busy}
                    onClick={() => save(() => createFailoverGroupsBulk(toSave(unsaved)), unsaved.map((g) => g.key), unsaved.length)}>
                    {saving !== null && saving > 1 ? t('failover.savingGroups', { count: saving }) : t('failover.acceptAll')}
                  </button>
                )}
              </div>
            )}
            {!running && result !== null && result.additions.length > 0 && (
              <section aria-label={t('failover.additionsTitle')}>
                <h3 className="failover-results-source">{t('failover.additionsTitle')}</h3>
                {result.additions.map((addition) => {
                  const key = `add:${addition.groupId}`;
                  return (
                    <div key={key} className="failover-card open">
                      <div className="failover-card-head">
                        <span className="failover-card-name">{addition.groupName}</span>
                        <span className="failover-card-count">{t('failover.newStreams', { count: addition.candidates.length })}</span>
                        <span className="failover-toolbar-gap" />
                        {saved.has(key) ? <span className="failover-badge primary">{t('failover.added')}</span> : (
                          <button type="button" className="collections-button primary" disabled={busy}
                            onClick={() => save(() => addFailoverMembers(addition.groupId, addition.candidates.map((c) => c.channel.stream_id)), [key], 1)}>
                            {t('failover.addBackupsToGroup')}
                          </button>
                        )}
                      </div>
                      <ol className="failover-members">
                        {addition.candidates.map((candidate, index) => (
                          <li key={candidate.channel.stream_id} className="failover-member">
                            <span className="failover-badge">{t('failover.backupPlus', { num: index + 1 })}</span>
                            <span className="failover-member-text">
                              <span className="failover-member-name">{candidate.channel.name}</span>
                              <span className="failover-member-source">{sources.find((s) => s.id === candidate.channel.source_id)?.name ?? candidate.channel.source_id}</span>
                            </span>
                            <span className="failover-quality">{candidate.parsed.quality.toUpperCase()}</span>
                            <span className="failover-score">{t('failover.percentMatch', { percent: percent(candidate.score) })}</span>
                          </li>
                        ))}
                      </ol>
                    </div>
                  );
                })}
              </section>
            )}
            {!running && proposals.map((group) => (
              <section key={group.key} className="failover-card open" aria-label={group.name}>
                <div className="failover-card-head">
                  <span className="failover-card-name">{group.name}</span>
                  <span className="failover-score">{t('failover.percentMatch', { percent: percent(group.confidence) })}</span>
                  <span className="failover-member-source">{group.reason}</span>
                  <span className="failover-toolbar-gap" />
                  {saved.has(group.key) ? <span className="failover-badge primary">{t('failover.created')}</span> : (
                    <>
                      <button type="button" className="collections-button primary" disabled={busy}
                        onClick={() => save(() => createFailoverGroupsBulk(toSave([group])), [group.key], 1)}>
                        {t('failover.acceptGroup')}
                      </button>
                      <button type="button" className="collections-icon-button" aria-label={t('common:dismiss')} title={t('common:dismiss')} disabled={busy}
                        onClick={() => setDismissed((current) => new Set([...current, group.key]))}>✕</button>
                    </>
                  )}
                </div>
                <ol className="failover-members">
                  {group.channels.map((member) => (
                    <li key={member.channel.stream_id} className="failover-member">
                      <MemberBadge priority={member.priority} />
                      <span className="failover-member-text">
                        <span className="failover-member-name">{member.channel.name}</span>
                        <span className="failover-member-source">{sources.find((s) => s.id === member.channel.source_id)?.name ?? member.channel.source_id}</span>
                      </span>
                      <span className="failover-quality">{member.parsed.quality.toUpperCase()}</span>
                    </li>
                  ))}
                </ol>
              </section>
            ))}
          </div>
        )}
      </div>
      <footer className="manager-footer">
        {tab === 'results' ? (
          <>
            <span className="failover-footer-hint">{t('failover.resultsFooterHint')}</span>
            <button type="button" className="collections-button" onClick={() => setTab('rules')}>{t('failover.adjustRules')}</button>
          </>
        ) : (
          <>
            <span className="failover-footer-hint">{t('failover.configFooterHint')}</span>
            <button type="button" className="collections-button primary" onClick={run}>{t('failover.runScan')}</button>
          </>
        )}
        <button type="button" className="collections-button" onClick={onClose}>{t('common:done')}</button>
      </footer>
    </Dialog>
  );
}
