// The review of an automatic linking run: each team's candidates above the
// chosen confidence, accepted one by one or all at once.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { TeamSuggestion } from '../links/channelMatching';
import { channelLabel, type PickedChannel } from './TeamChannelPicker';
import { priorityTag } from './TeamLinkList';

const CONFIDENCES = [0.5, 0.6, 0.7, 0.8, 0.9];
// The choices with their texts, each key written out so the inventory sees it.
const PER_TEAM: [number, string][] = [
  [1, 'sports:candidatesPerTeam1'], [2, 'sports:candidatesPerTeam2'], [3, 'sports:candidatesPerTeam3'], [5, 'sports:candidatesPerTeam5'],
];

export interface TeamReviewPanelProps {
  /** The suggestions as filtered. */
  suggestions: readonly TeamSuggestion[];
  minConfidence: number;
  perTeam: number;
  accepted: ReadonlySet<string>;
  sourceNames: ReadonlyMap<string, string>;
  categoryNames: ReadonlyMap<string, string>;
  onMinConfidence(value: number): void;
  onPerTeam(value: number): void;
  onAccept(suggestion: TeamSuggestion, picked: PickedChannel): void;
  onAcceptAll(): void;
  onDismiss(): void;
}

export function TeamReviewPanel(props: TeamReviewPanelProps) {
  const { t } = useTranslation();
  const [folded, setFolded] = useState(false);
  const candidateCount = props.suggestions.reduce((n, s) => n + s.candidates.length, 0);
  return (
    <section className="tcs-review">
      <div className="tcs-review-head">
        <button type="button" className="tcs-review-title" aria-expanded={!folded} onClick={() => setFolded(!folded)}>
          {t('sports:reviewSuggestions')} <span className="tcs-count">{props.suggestions.length}</span>
        </button>
        <select aria-label={t('sports:minConfidence')} value={props.minConfidence} onChange={(e) => props.onMinConfidence(Number(e.target.value))}>
          {CONFIDENCES.map((c) => (
            <option key={c} value={c}>
              {Math.round(c * 100)}%+
            </option>
          ))}
        </select>
        <select aria-label={t('sports:channelsPerTeam')} value={props.perTeam} onChange={(e) => props.onPerTeam(Number(e.target.value))}>
          {PER_TEAM.map(([n, key]) => (
            <option key={n} value={n}>
              {t(key)}
            </option>
          ))}
        </select>
        <button type="button" className="tcs-button tcs-button-primary" disabled={candidateCount === 0} onClick={props.onAcceptAll}>
          {props.perTeam > 1 ? t('sports:acceptAllWithBackups', { count: candidateCount }) : `${t('sports:acceptAll')} (${props.suggestions.length})`}
        </button>
        <button type="button" className="tcs-icon-button" title={t('sports:dismissSuggestions')} aria-label={t('sports:dismissSuggestions')} onClick={props.onDismiss}>
          ✕
        </button>
      </div>
      {!folded &&
        (props.suggestions.length === 0 ? (
          <p className="tcs-muted">{t('sports:noSuggestionsMatchFilter')}</p>
        ) : (
          <ul className="tcs-review-list">
            {props.suggestions.map((suggestion) => (
              <li key={suggestion.team.id} className="tcs-review-card">
                <div className="tcs-review-team">
                  <strong>{suggestion.team.name}</strong>
                  <span className="tcs-muted">
                    {suggestion.candidates.length === 1 ? t('sports:matchesCountOne') : t('sports:matchesCount', { count: suggestion.candidates.length })}
                  </span>
                </div>
                {suggestion.candidates.map((candidate, index) => {
                  const done = props.accepted.has(`${suggestion.team.id}:${candidate.channel.stream_id}`);
                  const percent = Math.round(candidate.score * 100);
                  const source = props.sourceNames.get(String(candidate.channel.source_id ?? ''));
                  return (
                    <div key={candidate.channel.stream_id} className="tcs-candidate">
                      <span className={index === 0 ? 'tcs-tag tcs-tag-primary' : 'tcs-tag'}>{priorityTag(t, index)}</span>
                      <span className="tcs-link-name">{channelLabel(candidate.channel)}</span>
                      <span className={percent >= 85 ? 'tcs-score tcs-score-high' : 'tcs-score'}>{percent}%</span>
                      {source !== undefined && <span className="tcs-badge">{source}</span>}
                      <button
                        type="button"
                        className="tcs-button"
                        disabled={done}
                        onClick={() => props.onAccept(suggestion, { channel: candidate.channel, score: candidate.score })}
                      >
                        {done ? t('sports:accepted') : index === 0 ? t('sports:accept') : t('sports:acceptAsBackup')}
                      </button>
                    </div>
                  );
                })}
              </li>
            ))}
          </ul>
        ))}
    </section>
  );
}
