// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { blockClasses, blockContent, blockState, catchupRequest, programProgress, recordingFor, toActiveRecording } from './programBlock';
import { clipOverlaps } from './timeWindow';

const at = (h: number, m = 0) => new Date(Date.UTC(2026, 2, 10, h, m));
const secs = (d: Date) => d.getTime() / 1000;
const prog = (from: Date, to: Date) => ({ title: 'Show', start: from.toISOString(), end: to.toISOString() });

describe('recording marks', () => {
  const schedule = (startPadding: number, endPadding: number) =>
    toActiveRecording({
      id: 1, channel_id: 'c1', program_title: 'Show', status: 'scheduled',
      scheduled_start: secs(at(20)) - startPadding, scheduled_end: secs(at(21)) + endPadding,
      start_padding_sec: startPadding, end_padding_sec: endPadding,
    });

  it.each([
    [120, 300, [true, true, true]],
    [0, 0, [true, false, false]],
  ])('with %i s start and %i s end padding marks the blocks %j', (before, after, expected) => {
    const recordings = [schedule(before, after)];
    const blocks = [prog(at(20), at(21)), prog(at(19), at(20)), prog(at(21), at(22))];
    expect(blocks.map((b) => recordingFor(recordings, 'c1', b) !== null)).toEqual(expected);
    expect(recordingFor(recordings, 'c2', blocks[0])).toBeNull();
  });
});

describe('block state and content', () => {
  it('offers catch-up only for past or current programmes of a channel that has it', () => {
    const now = at(10, 30).getTime();
    expect(blockState(prog(at(9), at(10)), now, false)).toEqual({ current: false, past: true, catchup: false });
    expect(blockState(prog(at(10), at(11)), now, true)).toEqual({ current: true, past: false, catchup: true });
    expect(blockState(prog(at(11), at(12)), now, true)).toEqual({ current: false, past: false, catchup: false });
    expect(blockClasses(blockState(prog(at(9), at(10)), now, true), true, false)).toBe('program-block epg-program-block past is-recording catchup-available');
  });

  it.each([
    [90, true, false, { indicator: 'recording', secondLine: false }],
    [201, true, false, { indicator: 'recording', secondLine: true }],
    [60, true, false, { indicator: null, secondLine: false }],
    [90, false, true, { indicator: 'scheduled', secondLine: false }],
  ])('a block %i px wide (recording %s, scheduled %s)', (width, recording, scheduled, expected) => {
    expect(blockContent(width, recording, scheduled)).toEqual(expected);
  });
});

describe('catch-up request', () => {
  it('lasts as long as the block is drawn, from the unshifted start', () => {
    const [cut] = clipOverlaps([prog(at(10), at(11)), prog(at(10, 30), at(11, 30))]);
    expect(catchupRequest(cut)).toEqual({ title: 'Show', startMs: at(10).getTime(), durationMinutes: 30 });
    expect(catchupRequest({ ...prog(at(10), at(10, 0)), raw_start: at(9).toISOString() }, 1)).toEqual({ title: 'Show', startMs: at(9).getTime(), durationMinutes: 1 });
  });

  it('measures progress within 0 and 100', () => {
    expect(programProgress(prog(at(10), at(11)), at(10, 15).getTime())).toBe(25);
    expect(programProgress(prog(at(10), at(11)), at(12).getTime())).toBe(100);
    expect(programProgress(prog(at(10), at(10)), at(10).getTime())).toBe(0);
  });
});
