// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { probeFileSize, ProbeTimeout, type ProbeAnswer, type ProbeRequest } from './fileSizeProbe';

// A server as answers per method; the requests are kept.
function server(answers: Partial<Record<'HEAD' | 'GET', ProbeAnswer | Error>>) {
  const asked: { method: string; headers: Record<string, string>; timeout: number }[] = [];
  const request: ProbeRequest = async (method, _url, headers, timeout) => {
    asked.push({ method, headers, timeout });
    const answer = answers[method];
    if (answer === undefined || answer instanceof Error) throw answer ?? new Error('refused');
    return answer;
  };
  return { request, asked };
}

describe('probeFileSize', () => {
  it.each<[string, Partial<Record<'HEAD' | 'GET', ProbeAnswer | Error>>, number | undefined, string[]]>([
    ['HEAD with a length', { HEAD: { status: 200, headers: [['Content-Length', '1048576']] } }, 1048576, ['HEAD']],
    ['a refused HEAD, then the range total', { HEAD: new Error('refused'), GET: { status: 206, headers: [['content-range', 'bytes 0-0/734003200']] } }, 734003200, ['HEAD', 'GET']],
    ['HEAD without a length, then a whole answer', { HEAD: { status: 200, headers: [] }, GET: { status: 200, headers: [['content-length', '42']] } }, 42, ['HEAD', 'GET']],
    ['HEAD not allowed, range of unknown total', { HEAD: { status: 405, headers: [] }, GET: { status: 206, headers: [['content-range', 'bytes 0-0/*']] } }, undefined, ['HEAD', 'GET']],
    ['a HEAD that timed out ends the probe', { HEAD: new ProbeTimeout('slow'), GET: { status: 200, headers: [['content-length', '9']] } }, undefined, ['HEAD']],
    ['a bad length', { HEAD: { status: 200, headers: [['content-length', '12abc']] }, GET: { status: 404, headers: [] } }, undefined, ['HEAD', 'GET']],
  ])('%s', async (_name, answers, expected, methods) => {
    const s = server(answers);
    expect(await probeFileSize('http://127.0.0.1/m.mkv', 'Agent/1', s.request)).toBe(expected);
    expect(s.asked.map((a) => a.method)).toEqual(methods);
    expect(s.asked.every((a) => a.headers['User-Agent'] === 'Agent/1' && a.timeout === 6000)).toBe(true);
    if (methods.includes('GET')) expect(s.asked[1]?.headers.Range).toBe('bytes=0-0');
  });
});
