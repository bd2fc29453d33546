// A game's scoring plays, from the first of four places of the summary
// answer that holds any: its own scoring plays, the play-by-play, the
// drives (football) and the key events (soccer). Sources are not mixed:
// each numbers its plays its own way, so one goal would show twice. And the
// match events of a rugby game (tries, conversions, cards).
import { firstText, type Json, num, obj, objs, str } from './json';

export interface ScoringPlay {
  id: string;
  period: string;
  clock: string;
  text: string;
  homeScore: number;
  awayScore: number;
  scoringType: string;
  teamId?: string;
}

export interface MatchEvent {
  id: string;
  type: string;
  period: string;
  clock: string;
  text: string;
  homeScore: number;
  awayScore: number;
  teamId?: string;
  isScoring: boolean;
}

function periodText(period: unknown): string {
  if (period !== null && typeof period === 'object') {
    const record = period as Json;
    const number = num(record.number);
    return str(record.displayValue) ?? (number === undefined ? '' : `Q${number}`);
  }
  if (typeof period === 'number') return `Q${period}`;
  return str(period) ?? '';
}

function clockText(clock: unknown): string {
  if (clock !== null && typeof clock === 'object') return str((clock as Json).displayValue) ?? '';
  return str(clock) ?? '';
}

const scoreValue = (value: unknown) => num(value) ?? 0;

function typeText(type: unknown): string | undefined {
  return typeof type === 'string' ? str(type) : str(obj(type).text);
}

function basePlay(play: Json, index: number): Omit<ScoringPlay, 'scoringType'> {
  return {
    id: str(play.id) ?? String(index),
    period: periodText(play.period),
    clock: clockText(play.clock),
    text: str(play.text) ?? '',
    homeScore: scoreValue(play.homeScore),
    awayScore: scoreValue(play.awayScore),
    teamId: str(obj(play.team).id),
  };
}

function fromScoringPlays(answer: Json): ScoringPlay[] {
  return objs(answer.scoringPlays).map((play, index) => {
    const scoring = obj(play.scoringType);
    const type = obj(play.type);
    return {
      ...basePlay(play, index),
      scoringType: firstText(scoring.displayName, type.text, scoring.abbreviation, type.abbreviation) ?? '',
    };
  });
}

const SCORING_WORDS = ['goal', 'behind', 'rushed', 'try', 'conversion', 'penalty'];

function isScoringPlay(play: Json): boolean {
  if (typeof play.scoringPlay === 'boolean') return play.scoringPlay;
  const type = typeText(play.type)?.toLowerCase() ?? '';
  if (SCORING_WORDS.some((word) => type.includes(word))) return true;
  return num(play.homeScore) !== undefined && num(play.awayScore) !== undefined && type !== '';
}

function fromPlays(answer: Json): ScoringPlay[] {
  return objs(answer.plays)
    .filter(isScoringPlay)
    .map((play, index) => {
      const type = typeText(play.type);
      // A rushed behind scores a point in Australian football without a kick.
      if (type?.toLowerCase() === 'rushed' || play.text === 'Rushed') {
        return { ...basePlay(play, index), scoringType: 'Behind', text: 'Rushed Behind' };
      }
      const points = num(play.scoreValue);
      return {
        ...basePlay(play, index),
        scoringType: str(obj(play.scoringType).displayName) ?? type ?? (points === undefined ? '' : `+${points} pts`),
      };
    });
}

function fromDrives(answer: Json): ScoringPlay[] {
  return objs(obj(answer.drives).previous).flatMap((drive) =>
    objs(drive.plays)
      .filter((play) => play.scoringPlay === true)
      .map((play, index) => {
        const base = basePlay(play, index);
        return {
          ...base,
          teamId: base.teamId ?? str(obj(drive.team).id),
          scoringType: firstText(obj(play.scoringType).displayName, typeText(play.type), drive.result) ?? '',
        };
      }),
  );
}

function fromKeyEvents(answer: Json): ScoringPlay[] {
  return objs(answer.keyEvents)
    .filter((event) => (typeText(event.type)?.toLowerCase() ?? '').includes('goal') || event.scoringPlay === true)
    .map((event, index) => {
      const base = basePlay(event, index);
      let { homeScore, awayScore } = base;
      const text = firstText(event.text, event.shortText) ?? 'Goal';
      // Some answers carry the score only in the text ("Goal! Home 1, Away 2").
      if (homeScore === 0 && awayScore === 0) {
        const pair = /(\d+)\D*?,\D*?(\d+)/.exec(text);
        if (pair) {
          awayScore = Number(pair[1]);
          homeScore = Number(pair[2]);
        }
      }
      return { ...base, homeScore, awayScore, period: base.period || 'Half', text, scoringType: 'Goal' };
    });
}

function withoutRepeats(plays: ScoringPlay[]): ScoringPlay[] {
  const seen = new Set<string>();
  return plays.filter((play) => {
    const key = `${play.id}|${play.period}|${play.clock}|${play.homeScore}|${play.awayScore}`;
    if (seen.has(key)) return false;
    seen.add(key);
    return true;
  });
}

/** The game's scoring plays from the first source that has any. */
export function scoringPlaysOf(answer: Json): ScoringPlay[] {
  for (const source of [fromScoringPlays, fromPlays, fromDrives, fromKeyEvents]) {
    const plays = withoutRepeats(source(answer));
    if (plays.length > 0) return plays;
  }
  return [];
}

const SCORING_EVENTS = new Set(['try', 'conversion', 'penalty goal', 'drop goal']);

function halfText(period: unknown): string {
  if (typeof period === 'number') {
    if (period === 1) return '1st Half';
    if (period === 2) return '2nd Half';
    return `Half ${period}`;
  }
  const record = obj(period);
  const number = num(record.number);
  return str(record.displayValue) ?? (number === undefined ? '' : number === 1 ? '1st Half' : number === 2 ? '2nd Half' : `Half ${number}`);
}

/** A rugby game's events of the header competition, substitutions left out. */
export function matchEventsOf(competition: Json): MatchEvent[] {
  // An event without id or sequence number is named by its place in the whole list.
  return objs(competition.details)
    .map((detail, index) => ({ detail, index }))
    .filter(({ detail }) => {
      const type = typeText(detail.type)?.toLowerCase() ?? '';
      return !type.includes('substituted') && !type.includes('substitute on');
    })
    .map(({ detail, index }) => {
      const type = typeText(detail.type) ?? 'event';
      const names = objs(detail.athletesInvolved)
        .map((athlete) => firstText(athlete.shortName, athlete.displayName))
        .filter((name): name is string => name !== undefined);
      return {
        id: firstText(detail.id, detail.sequenceNumber) ?? String(index),
        type,
        isScoring: SCORING_EVENTS.has(type.toLowerCase()),
        period: halfText(detail.period),
        clock: str(obj(detail.clock).displayValue) ?? '',
        text: names.length > 0 ? `${type} — ${names.join(', ')}` : type,
        homeScore: scoreValue(detail.homeScore),
        awayScore: scoreValue(detail.awayScore),
        teamId: str(obj(detail.team).id),
      };
    });
}

