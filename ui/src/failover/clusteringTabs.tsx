// The setting tabs of the smart scan: the matching rules, the sources and the
// categories the scan looks at.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { TreeCategory } from './editorData';
import type { NamedSource } from './failoverParts';
import type { CountryMode, FeedMode } from './smartScan';

export interface ScanRules {
  stripCountryPrefixes: boolean;
  groupQualityVariants: boolean;
  matchByCallsign: boolean;
  feedMode: FeedMode;
  minConfidence: number;
  countryMode: CountryMode;
  acceptableCountries: string[];
}

export const DEFAULT_RULES: ScanRules = {
  stripCountryPrefixes: true,
  groupQualityVariants: true,
  matchByCallsign: true,
  feedMode: 'merge_neutral_east',
  minConfidence: 0.8,
  countryMode: 'same_only',
  acceptableCountries: ['US', 'CA'],
};

const FEEDS: readonly [FeedMode, string, string][] = [
  ['merge_neutral_east', 'settings:failover.mergeNeutralEast', 'settings:failover.feedCombineEastTitle'],
  ['combine_all', 'settings:failover.combineAllFeeds', 'settings:failover.feedCombineAllTitle'],
  ['strict_separate', 'settings:failover.strictSeparateFeeds', 'settings:failover.feedStrictSeparateTitle'],
];
const PRESETS = ['US', 'CA', 'UK', 'AU', 'ES', 'LATIN', 'DE', 'FR', 'IT', 'NZ', 'IE', 'MX', 'BR'];

export const parseCountryCodes = (text: string) => text.split(',').map((code) => code.trim().toUpperCase()).filter((code) => code !== '');

export function RulesTab({ rules, onChange }: { rules: ScanRules; onChange(rules: ScanRules): void }) {
  const { t } = useTranslation('settings');
  const [codes, setCodes] = useState(rules.acceptableCountries.join(', '));
  const change = (patch: Partial<ScanRules>) => onChange({ ...rules, ...patch });
  const setCodesFrom = (list: string[]) => {
    setCodes(list.join(', '));
    change({ acceptableCountries: list });
  };
  const toggleSwitch = (key: 'stripCountryPrefixes' | 'groupQualityVariants' | 'matchByCallsign', label: string, hint: string) => (
    <label className="failover-rule">
      <input type="checkbox" role="switch" checked={rules[key]} onChange={(event) => change({ [key]: event.target.checked })} />
      <span className="failover-rule-text"><strong>{label}</strong><span>{hint}</span></span>
    </label>
  );
  return (
    <div className="failover-rules">
      {toggleSwitch('stripCountryPrefixes', t('failover.stripCountryPrefixes'), t('failover.stripCountryPrefixesDesc'))}
      {toggleSwitch('groupQualityVariants', t('failover.groupQuality'), t('failover.groupQualityDesc'))}
      {toggleSwitch('matchByCallsign', t('failover.matchCallsign'), t('failover.matchCallsignDesc'))}
      <fieldset className="failover-rule-set">
        <legend>{t('failover.feedAlignment')}</legend>
        <p className="failover-rule-hint">{t('failover.feedAlignmentDesc')}</p>
        {FEEDS.map(([mode, label, title]) => (
          <label key={mode} className="failover-option" title={t(title)}>
            <input type="radio" name="failover-feed" checked={rules.feedMode === mode} onChange={() => change({ feedMode: mode })} />
            {t(label)}
          </label>
        ))}
      </fieldset>
      <label className="failover-rule-set">
        <span>{t('failover.minConfidence', { percent: Math.round(rules.minConfidence * 100) })}</span>
        <input type="range" min={0.5} max={1} step={0.05} value={rules.minConfidence} onChange={(event) => change({ minConfidence: Number(event.target.value) })} />
        <span className="failover-rule-hint">{t('failover.minConfidenceDesc')}</span>
      </label>
      <fieldset className="failover-rule-set">
        <legend>{t('failover.countryPolicy')}</legend>
        <p className="failover-rule-hint">{t('failover.countryPolicyDesc')}</p>
        <label className="failover-option">
          <input type="radio" name="failover-country" checked={rules.countryMode === 'same_only'} onChange={() => change({ countryMode: 'same_only' })} />
          {t('failover.sameCountryOnly')}
        </label>
        <label className="failover-option">
          <input type="radio" name="failover-country" checked={rules.countryMode === 'acceptable_set'} onChange={() => change({ countryMode: 'acceptable_set' })} />
          {t('failover.allowedCountrySet')}
        </label>
        {rules.countryMode === 'acceptable_set' && (
          <>
            <input className="collections-input" value={codes} placeholder={t('failover.countryCodesPlaceholder')} aria-label={t('failover.allowedCountrySet')}
              onChange={(event) => {
                setCodes(event.target.value);
                change({ acceptableCountries: parseCountryCodes(event.target.value) });
              }} />
            <div className="failover-chips">
              {PRESETS.map((code) => {
                const on = rules.acceptableCountries.includes(code);
                return (
                  <button key={code} type="button" className={`failover-chip${on ? ' active' : ''}`} aria-pressed={on}
                    onClick={() => setCodesFrom(on ? rules.acceptableCountries.filter((c) => c !== code) : [...rules.acceptableCountries, code])}>
                    {code}
                  </button>
                );
              })}
            </div>
          </>
        )}
      </fieldset>
    </div>
  );
}

/** An empty selection means every enabled source. */
export function SourcesTab({ sources, selected, onChange }: { sources: readonly NamedSource[]; selected: readonly string[]; onChange(next: string[]): void }) {
  const { t } = useTranslation('settings');
  return (
    <div className="failover-rules">
      <p className="failover-rule-hint">{t('failover.sourcesScopeDesc')}</p>
      <div className="failover-toolbar">
        <strong>{selected.length === 0 ? t('failover.allSources') : t('failover.scopeSources')}</strong>
        <span className="failover-toolbar-gap" />
        <button type="button" className="collections-button" onClick={() => onChange([])}>{t('failover.selectAll')}</button>
      </div>
      {sources.map((source) => (
        <label key={source.id} className="failover-option failover-source-row">
          <input type="checkbox" checked={selected.length === 0 || selected.includes(source.id)}
            onChange={() => onChange(selected.includes(source.id) ? selected.filter((id) => id !== source.id) : [...selected, source.id])} />
          {source.name}
        </label>
      ))}
    </div>
  );
}

/** null: every category; an empty list: the explicit empty choice (which does not narrow the scan). */
export type CategoryChoice = readonly string[] | null;

export function toggleCategory(choice: CategoryChoice, all: readonly string[], id: string): string[] {
  const current = choice ?? all;
  return current.includes(id) ? current.filter((c) => c !== id) : [...current, id];
}

export function CategoriesTab({ sources, categories, choice, onChange }: {
  sources: readonly NamedSource[];
  categories: readonly TreeCategory[];
  choice: CategoryChoice;
  onChange(next: CategoryChoice): void;
}) {
  const { t } = useTranslation('settings');
  const [search, setSearch] = useState('');
  const [open, setOpen] = useState<ReadonlySet<string>>(new Set());
  const all = categories.map((c) => c.category_id);
  const chosen = new Set(choice ?? all);
  const needle = search.trim().toLowerCase();
  const visible = (source: NamedSource) => categories.filter((c) => c.source_id === source.id
    && (needle === '' || c.name.toLowerCase().includes(needle) || source.name.toLowerCase().includes(needle)));
  const shownSources = sources.filter((source) => visible(source).length > 0);
  const shownCount = shownSources.reduce((sum, source) => sum + visible(source).length, 0);
  return (
    <div className="failover-rules">
      <input type="search" className="collections-input" value={search} placeholder={t('failover.searchCategories')} aria-label={t('failover.searchCategories')}
        onChange={(event) => setSearch(event.target.value)} />
      <div className="failover-toolbar">
        <span role="status">{choice === null ? t('failover.searchingAllCategories', { count: all.length }) : t('failover.categoriesSelected', { count: chosen.size })}</span>
        <span className="failover-rule-hint">{t('failover.showingCount', { categories: shownCount, sources: shownSources.length })}</span>
        <span className="failover-toolbar-gap" />
        <button type="button" className="collections-button" onClick={() => onChange(null)}>{t('failover.selectAll')}</button>
        <button type="button" className="collections-button" onClick={() => onChange([])}>{t('common:clearAll')}</button>
        <button type="button" className="collections-button" onClick={() => setOpen(new Set(sources.map((s) => s.id)))}>{t('failover.expandAll')}</button>
        <button type="button" className="collections-button" onClick={() => setOpen(new Set())}>{t('failover.collapseAll')}</button>
      </div>
      {shownSources.length === 0 && <p className="failover-empty">{t('failover.noCategoriesFound')}</p>}
      {shownSources.map((source) => {
        const own = categories.filter((c) => c.source_id === source.id);
        const picked = own.filter((c) => chosen.has(c.category_id)).length;
        const expanded = open.has(source.id) || needle !== '';
        return (
          <section key={source.id} className="failover-card">
            <div className="failover-card-head">
              <input type="checkbox" aria-label={source.name} checked={picked === own.length && own.length > 0}
                ref={(box) => {
                  if (box !== null) box.indeterminate = picked > 0 && picked < own.length;
                }}
                onChange={() => {
                  const ids = new Set(own.map((c) => c.category_id));
                  const rest = [...chosen].filter((id) => !ids.has(id));
                  onChange(picked === own.length ? rest : [...rest, ...ids]);
                }} />
              <button type="button" className="failover-card-toggle" aria-expanded={expanded} onClick={() => {
                const next = new Set(open);
                if (!next.delete(source.id)) next.add(source.id);
                setOpen(next);
              }}>
                <span className="failover-chevron" aria-hidden="true">{expanded ? '▾' : '▸'}</span>
                <span className="failover-card-name">{source.name}</span>
                <span className="failover-card-count">{`${picked} / ${own.length}`}</span>
              </button>
            </div>
            {expanded && (
              <div className="failover-category-list">
                {visible(source).map((category) => (
                  <label key={category.category_id} className="failover-option">
                    <input type="checkbox" checked={chosen.has(category.category_id)} onChange={() => onChange(toggleCategory(choice, all, category.category_id))} />
                    {category.name}
                  </label>
                ))}
              </div>
            )}
          </section>
        );
      })}
    </div>
  );
}
