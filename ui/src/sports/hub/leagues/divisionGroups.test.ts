// Division columns of a league's teams: the nickname decides first, the
// league's division table next, the standing summary last.
import { describe, expect, it } from 'vitest';
import type { SportsTeam } from '../../data';
import { groupTeamsByDivision, teamDivision } from './divisionGroups';

const team = (fields: Partial<SportsTeam> & { name: string }): SportsTeam => ({ id: '0', shortName: '', leagueId: 'nba', ...fields });

describe('a team division', () => {
  it.each([
    ['Brooklyn Nets by their city', team({ id: '17', name: 'Brooklyn Nets', location: 'Brooklyn', shortName: 'Nets' }), 'nba', 'Atlantic Division'],
    ['the whole word nets', team({ id: '999', name: 'Nets', shortName: 'Nets' }), 'nba', 'Atlantic Division'],
    // "hornets" holds "nets": the Southeast list comes first and the bare word is not taken.
    ['Charlotte Hornets', team({ id: '30', name: 'Charlotte Hornets', location: 'Charlotte', shortName: 'Hornets' }), 'nba', 'Southeast Division'],
    ['an abbreviation of the table', team({ id: '999', name: 'Unnamed', abbreviation: 'gsw' }), 'nba', 'Pacific Division'],
    ['the NHL club of Utah by its service spelling', team({ id: '999', name: 'X', abbreviation: 'UTA' }), 'nhl', 'Central Division'],
    ['a team id of the table', team({ id: '129764', name: 'X' }), 'nhl', 'Central Division'],
    ['a bare summary division, made whole', team({ name: 'X', standingSummary: '1st in Pacific' }), 'wnba', 'Pacific Division'],
    ['a summary division', team({ name: 'X', standingSummary: '2nd in AFC East' }), 'cfl', 'AFC East'],
    ['nothing known', team({ name: 'X' }), 'soccer-eng.1', 'All Teams'],
  ])('%s', (_name, given, league, division) => {
    expect(teamDivision(given, league)).toBe(division);
  });
});

describe('the division columns', () => {
  it('follow the board order, unknown names after by name, "All Teams" last, teams kept in order', () => {
    const teams = [
      team({ id: 'a', name: 'Loose' }),
      team({ id: 'b', name: 'B', standingSummary: '1st in Zeta Group' }),
      team({ id: 'c', name: 'C', standingSummary: '3rd in Metropolitan' }),
      team({ id: 'd', name: 'D', standingSummary: '1st in Alpha Group' }),
      team({ id: 'e', name: 'E', standingSummary: '2nd in Atlantic' }),
      team({ id: 'f', name: 'F', standingSummary: '5th in Atlantic' }),
    ];
    const groups = groupTeamsByDivision(teams, 'ahl');
    expect(groups.map((group) => [group.division, group.teams.map((t) => t.id)])).toEqual([
      ['Atlantic Division', ['e', 'f']],
      ['Metropolitan Division', ['c']],
      ['Alpha Group', ['d']],
      ['Zeta Group', ['b']],
      ['All Teams', ['a']],
    ]);
  });
});
