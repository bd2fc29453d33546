// The channel picker of one team, over the setup screen: suggestions from the
// league's matching rules, a search over every enabled channel by name or
// number, and the team's current links while nothing is typed.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from '../../common/Dialog';
import { MetadataBadges } from '../../probe';
import type { SportsTeam } from '../data/types';
import type { AutoLinkConfig } from '../links/autoLinkConfig';
import { findTeamChannels, searchChannelsByText } from '../links/channelMatching';
import type { TeamChannelLink } from '../links/linksStore';
import type { ScoredChannel } from '../links/scoring';
import { splitCityNickname } from '../links/teamNames';
import { TeamLinkList, priorityTag } from './TeamLinkList';

export const PICKER_SEARCH_LIMIT = 40;
const SEARCH_DELAY_MS = 200;

export interface PickedChannel {
  channel: ScoredChannel;
  score: number;
}

export interface TeamChannelPickerProps {
  team: SportsTeam;
  leagueId: string;
  config: AutoLinkConfig;
  links: readonly TeamChannelLink[];
  sourceNames: ReadonlyMap<string, string>;
  categoryNames: ReadonlyMap<string, string>;
  onPick(picked: PickedChannel): void;
  onSetPrimary(stream: string): void;
  onRemove(stream: string): void;
  onReorder(streams: string[]): void;
  onUnlinkAll(): void;
  onClose(): void;
}

export const channelLabel = (channel: ScoredChannel) => String((channel.alias ?? '') !== '' ? channel.alias : (channel.name ?? ''));

function firstCategory(channel: ScoredChannel, names: ReadonlyMap<string, string>): string | null {
  const raw = channel.category_ids;
  let ids: unknown[] = [];
  if (Array.isArray(raw)) ids = raw;
  else if (typeof raw === 'string') {
    try {
      const parsed: unknown = JSON.parse(raw);
      ids = Array.isArray(parsed) ? parsed : [parsed];
    } catch {
      ids = [];
    }
  }
  for (const id of ids) {
    const name = names.get(String(id));
    if (name !== undefined) return name;
  }
  return null;
}

export function TeamChannelPicker(props: TeamChannelPickerProps) {
  const { t } = useTranslation();
  const { team, links } = props;
  const [text, setText] = useState('');
  const [suggestions, setSuggestions] = useState<PickedChannel[] | null>(null);
  const [results, setResults] = useState<ScoredChannel[] | null>(null);
  const [searching, setSearching] = useState(false);
  const input = useRef<HTMLInputElement>(null);

  useEffect(() => {
    const timer = setTimeout(() => input.current?.focus(), 50);
    let live = true;
    findTeamChannels(team, props.config)
      .then((found) => live && setSuggestions(found.map((c) => ({ channel: c.channel, score: c.score }))))
      .catch(() => live && setSuggestions([]));
    return () => {
      live = false;
      clearTimeout(timer);
    };
    // The suggestions are worked out once per opening.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [team.id]);

  useEffect(() => {
    if (text.trim() === '') {
      setResults(null);
      setSearching(false);
      return;
    }
    setSearching(true);
    let live = true;
    const timer = setTimeout(() => {
      searchChannelsByText(text, PICKER_SEARCH_LIMIT)
        .then((rows) => live && setResults(rows))
        .catch(() => live && setResults([]))
        .finally(() => live && setSearching(false));
    }, SEARCH_DELAY_MS);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [text]);

  const { city, nickname } = splitCityNickname(team.name);
  const linkedAt = new Map(links.map((link, i) => [link.stream_id, i]));
  const card = (channel: ScoredChannel, score: number | null) => {
    const at = linkedAt.get(channel.stream_id);
    const category = firstCategory(channel, props.categoryNames);
    const source = props.sourceNames.get(String(channel.source_id ?? ''));
    return (
      <li key={channel.stream_id} className="tcp-card" data-stream={channel.stream_id}>
        {typeof channel.stream_icon === 'string' && channel.stream_icon !== '' ? (
          <img className="tcp-icon" src={channel.stream_icon} alt="" />
        ) : (
          <span className="tcp-icon" aria-hidden="true">📺</span>
        )}
        <span className="tcp-name">{channelLabel(channel)}</span>
        {score !== null && <span className="tcp-score">{t('sports:confidenceMatch', { percent: Math.round(score * 100) })}</span>}
        <MetadataBadges streamId={channel.stream_id} variant="detailed" location="sports" singleLine />
        {source !== undefined && <span className="tcs-badge">{source}</span>}
        {category !== null && <span className="tcs-badge">{category}</span>}
        {channel.channel_num !== undefined && channel.channel_num !== null && <span className="tcp-number">{t('common:channelNumber', { number: String(channel.channel_num) })}</span>}
        {at !== undefined ? (
          <span className={at === 0 ? 'tcs-tag tcs-tag-primary' : 'tcs-tag'}>{priorityTag(t, at)}</span>
        ) : (
          <button type="button" className="tcs-button tcs-button-primary" onClick={() => props.onPick({ channel, score: score ?? 1 })}>
            {links.length === 0 ? t('sports:linkChannel') : `+ ${t('sports:addBackupChannel')}`}
          </button>
        )}
      </li>
    );
  };

  let body;
  if (text.trim() !== '') {
    if (searching || results === null) body = <p className="tcs-muted">{t('sports:searchingChannels')}</p>;
    else if (results.length === 0) {
      body = (
        <div className="tcs-empty">
          <p>{t('sports:noChannelsFound')}</p>
          <p className="tcs-muted">{t('sports:noChannelsFoundTip')}</p>
        </div>
      );
    } else {
      body = (
        <>
          <h4 className="tcp-heading">{t('sports:allChannels')} ({results.length})</h4>
          <ul className="tcp-list">{results.map((row) => card(row, null))}</ul>
        </>
      );
    }
  } else {
    body = (
      <>
        {links.length > 0 && (
          <>
            <h4 className="tcp-heading">{t('sports:currentChannels', { count: links.length })}</h4>
            <TeamLinkList links={links} sourceNames={props.sourceNames} onReorder={props.onReorder} onSetPrimary={props.onSetPrimary} onRemove={props.onRemove} />
          </>
        )}
        <h4 className="tcp-heading">{t('sports:suggestedChannels')}</h4>
        {suggestions === null ? (
          <p className="tcs-muted">{t('sports:loadingMatchSuggestions')}</p>
        ) : suggestions.length === 0 ? (
          <p className="tcs-muted">{t('sports:noAutomatedMatches')}</p>
        ) : (
          <ul className="tcp-list">{suggestions.map((s) => card(s.channel, s.score))}</ul>
        )}
      </>
    );
  }

  const summary =
    links.length === 1
      ? t('sports:oneChannelLinked')
      : links.length > 1
        ? t('sports:channelsLinkedSummary', { count: links.length, backups: links.length - 1 })
        : null;
  return (
    <Dialog title={team.name} onClose={props.onClose} className="tcp-dialog" backdrop closeButton>
      <div className="tcp-header">
        {team.logo !== undefined && team.logo !== '' && <img className="tcs-logo" src={team.logo} alt="" />}
        <div>
          <div className="tcs-city">{city}</div>
          <div className="tcs-nickname">{nickname}</div>
        </div>
        <span className="tcs-badge">{props.leagueId.toUpperCase()}</span>
        {summary !== null && <span className="tcs-muted">{summary}</span>}
      </div>
      <input
        ref={input}
        className="tcs-search"
        type="search"
        value={text}
        placeholder={t('sports:channelSearchPlaceholder')}
        aria-label={t('sports:channelSearchPlaceholder')}
        onChange={(event) => setText(event.target.value)}
      />
      <div className="tcp-body">{body}</div>
      <div className="tcs-footer">
        {links.length > 0 && (
          <button type="button" className="tcs-button tcs-button-danger" onClick={props.onUnlinkAll}>
            {t('sports:unlinkAll')}
          </button>
        )}
        <button type="button" className="tcs-button tcs-button-primary" onClick={props.onClose}>
          {t('common:done')}
        </button>
      </div>
    </Dialog>
  );
}
