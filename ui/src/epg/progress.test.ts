// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { formatProgress } from './progress';

describe('formatProgress', () => {
  it.each([
    [{ source_id: 's', phase: 'downloading', bytes_downloaded: 512, total_bytes: 2048, programs_parsed: 0 }, '[Downloading] 25% 0 programs parsed'],
    [{ source_id: 's', phase: 'parsing', programs_parsed: 125000, programs_matched: 90000 }, '[Parsing XML] 125,000 programs parsed, 90,000 matched'],
    [
      { source_id: 's', phase: 'inserting', total_bytes: 0, programs_parsed: 10, programs_matched: 8, programs_inserted: 5, estimated_remaining_seconds: 61 },
      '[Inserting to DB] 10 programs parsed, 8 matched, 5 inserted (~2m remaining)',
    ],
    [{ source_id: 's', phase: 'complete', total_bytes: 3, bytes_downloaded: 2, programs_parsed: 1 }, '[Complete] 67% 1 programs parsed'],
    [{ source_id: 's', phase: 'streaming', programs_parsed: 3, estimated_remaining_seconds: 0 }, '[streaming] 3 programs parsed'],
  ])('%j', (payload, expected) => {
    expect(formatProgress(payload)).toBe(expected);
  });
});
