// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { buildM3uCatchupUrl, extractXtreamStreamId, fillCatchupTemplate, type CatchupRequest } from './catchupUrlChunk';
import { loadCatchupUrlChunk } from './index';

// 2024-03-05 07:08:09 UTC, one hour long, asked at 09:00:00 UTC.
const START = Date.UTC(2024, 2, 5, 7, 8, 9);
const START_S = START / 1000;
const NOW = Date.UTC(2024, 2, 5, 9, 0, 0);
const NOW_S = NOW / 1000;

const request = (over: Partial<CatchupRequest>): CatchupRequest => ({
  directUrl: 'http://cdn.test/ch/news/index.m3u8',
  startTimeMs: START,
  durationMinutes: 60,
  epgChannelId: 'news.uk',
  nowMs: NOW,
  ...over,
});

describe('fillCatchupTemplate', () => {
  it.each([
    ['{utc}', `${START_S}`],
    ['${start}', `${START_S}`],
    ['{start}', `${START_S}`],
    ['{utcend}', `${START_S + 3600}`],
    ['${end}', `${START_S + 3600}`],
    ['{lutc}', `${NOW_S}`],
    ['${now}', `${NOW_S}`],
    ['${timestamp}', `${NOW_S}`],
    ['{duration}', '3600'],
    ['${duration}', '3600'],
    ['{duration:60}', '60'],
    ['{offset:1}', `${NOW_S - START_S}`],
    ['{offset:60}', `${Math.floor((NOW_S - START_S) / 60)}`],
    ['${offset}', `${NOW_S - START_S}`],
    ['{Y}-{m}-{d} {H}:{M}:{S}', '2024-03-05 07:08:09'],
    ['{utc:YmdHMS}', '20240305070809'],
    ['{utcend:Y-m-d-H-M}', '2024-03-05-08-08'],
    ['{lutc:H-M}', '09-00'],
    ['${(b)yyyy-MM-dd:HH-mm-ss}', '2024-03-05:07-08-09'],
    ['${(e)yyyyMMddHHmmss}', '20240305080809'],
    ['{catchup-id}|{channel}|${channel}', 'news.uk|news.uk|news.uk'],
  ])('%s', (template, filled) => {
    expect(fillCatchupTemplate(template, request({}))).toBe(filled);
  });
});

describe('buildM3uCatchupUrl', () => {
  it.each<[string, Partial<CatchupRequest>, string]>([
    ['append adds the filled template', { catchupType: 'append', catchupSource: '?utc={utc}&lutc={lutc}' }, `http://cdn.test/ch/news/index.m3u8?utc=${START_S}&lutc=${NOW_S}`],
    ['default takes a whole-URL template', { catchupType: 'default', catchupSource: 'http://arch.test/{catchup-id}/{utc}-{duration}.ts' }, `http://arch.test/news.uk/${START_S}-3600.ts`],
    ['no type with a query template joins the live query', { directUrl: 'http://cdn.test/live.ts?tok=1', catchupSource: '?start={utc}' }, `http://cdn.test/live.ts?tok=1&start=${START_S}`],
    ['shift adds utc and lutc', { catchupType: 'shift' }, `http://cdn.test/ch/news/index.m3u8?utc=${START_S}&lutc=${NOW_S}`],
    ['siptv as shift, after an existing query', { catchupType: 'siptv', directUrl: 'http://cdn.test/a.ts?k=v' }, `http://cdn.test/a.ts?k=v&utc=${START_S}&lutc=${NOW_S}`],
    ['default without a template as shift', { catchupType: 'default' }, `http://cdn.test/ch/news/index.m3u8?utc=${START_S}&lutc=${NOW_S}`],
    ['flussonic HLS', { catchupType: 'flussonic' }, `http://cdn.test/ch/news/index-${START_S}-3600.m3u8`],
    ['fs HLS keeps the query', { catchupType: 'fs', directUrl: 'https://cdn.test/news/video.m3u8?token=abc' }, `https://cdn.test/news/video-${START_S}-3600.m3u8?token=abc`],
    ['flussonic MPEG-TS', { catchupType: 'flussonic', directUrl: 'http://cdn.test/news/mpegts' }, `http://cdn.test/news/timeshift_abs-${START_S}.ts`],
    ['flussonic of another shape falls back to shift', { catchupType: 'flussonic', directUrl: 'http://cdn.test/news.ts' }, `http://cdn.test/news.ts?utc=${START_S}&lutc=${NOW_S}`],
    ['xc turns an Xtream live link into its timeshift form', { catchupType: 'xc', directUrl: 'http://xt.test:8080/live/u%20s/p%26w/77.m3u8' }, 'http://xt.test:8080/timeshift/u%20s/p%26w/60/2024-03-05:07-08/77.m3u8'],
  ])('%s', (_, over, expected) => {
    expect(buildM3uCatchupUrl(request(over))).toBe(expected);
  });
});

describe('extractXtreamStreamId', () => {
  it.each<[string | null, string | undefined]>([
    ['http://xt.test:8080/live/user/pass/12345.ts', '12345'],
    ['http://xt.test/live/user/pass/12345.m3u8?token=1', '12345'],
    ['http://xt.test/live/user/pass/12345', '12345'],
    ['https://xt.test/prefix/live/user/pass/9.ts', '9'],
    ['http://xt.test:8080/user/pass/12345', '12345'],
    ['http://xt.test/live/user/pass/abc.ts', undefined],
    ['http://xt.test/movie/user/pass/12345.mkv', undefined],
    ['http://cdn.test/hls/news/index.m3u8', undefined],
    ['http://cdn.test/a/b/c/d/5', undefined],
    ['', undefined],
    [null, undefined],
  ])('%s', (url, id) => {
    expect(extractXtreamStreamId(url)).toBe(id);
  });
});

describe('loadCatchupUrlChunk', () => {
  it('loads the builders once and hands on the Xtream client', async () => {
    const chunk = await loadCatchupUrlChunk();
    expect(chunk).toBe(await loadCatchupUrlChunk());
    expect(typeof chunk.buildM3uCatchupUrl).toBe('function');
    expect(typeof chunk.XtreamClient.buildTimeshiftUrl).toBe('function');
  });
});
