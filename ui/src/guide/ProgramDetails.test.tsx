import { cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import type { ProgramRow } from '../epg/programQueries';
import { i18nSetup } from '../i18n';
import { useUIStore } from '../common/uiStore';
import { ProgramDetails } from './ProgramDetails';

i18nSetup();
afterEach(cleanup);

const at = (h: number, m = 0) => new Date(2026, 2, 10, h, m).getTime();
const program = (fields: Partial<ProgramRow>): ProgramRow => ({
  id: 'p', stream_id: 's_1', title: 'Evening News', subtitle: null, description: null,
  start: new Date(at(20)).toISOString(), end: new Date(at(21)).toISOString(), raw_start: null, source_id: 's', is_custom: 0, ...fields,
});

describe('ProgramDetails', () => {
  it.each([
    ['no channel', null, null, ['Select a channel']],
    ['a channel without a programme', { stream_id: 's_1', name: 'One', alias: 'First' }, null, ['First', 'No description available']],
    ['the programme on air', { stream_id: 's_1', name: 'One' }, program({ subtitle: 'Headlines', description: 'The day.' }), ['Evening News', 'Headlines', '20:00 - 21:00', 'The day.']],
  ] as const)('shows %s', (_, channel, shown, texts) => {
    useUIStore.setState({ epgClockFormat: '24h' });
    const view = render(<ProgramDetails channel={channel} program={shown} now={at(20, 15)} />);
    for (const text of texts) expect(view.container.textContent).toContain(text);
    const bar = view.container.querySelector('[role="progressbar"]');
    expect(bar?.getAttribute('aria-valuenow') ?? null).toBe(shown === null ? null : '25');
  });
});
