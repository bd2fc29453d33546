// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { buildEpgUrlCandidates, carriesCredentials } from './urlCandidates';

describe('buildEpgUrlCandidates', () => {
  it.each<[string, string, string[], string[]?]>([
    [
      'http on a port: itself, https on the port, then both without the port',
      'http://epg.test:8080/guide.xml',
      ['http://epg.test:8080/guide.xml', 'https://epg.test:8080/guide.xml', 'http://epg.test/guide.xml', 'https://epg.test/guide.xml'],
    ],
    ['https on port 80: http on port 80 first', 'https://epg.test:80/g.xml', ['http://epg.test:80/g.xml', 'https://epg.test:80/g.xml', 'http://epg.test/g.xml']],
    ['http on port 443: https first', 'http://epg.test:443/g.xml', ['https://epg.test:443/g.xml', 'http://epg.test:443/g.xml', 'https://epg.test/g.xml']],
    ['an address pasted twice is tried once', 'http://epg.test/g.xmlhttp://epg.test/g.xml', ['http://epg.test/g.xml', 'https://epg.test/g.xml']],
    ['the parsed forms are serialised', ' http://EPG.test:8080 ', ['http://EPG.test:8080', 'https://epg.test:8080/', 'http://epg.test/', 'https://epg.test/']],
    ['an address that does not parse: its other scheme by text', 'http://[bad/g.xml', ['http://[bad/g.xml', 'https://[bad/g.xml']],
    ['nothing', '   ', []],
    [
      'an Xtream account on http 8080 whose own address is the feed adds nothing further',
      'http://tv.test:8080/xmltv.php?username=al&password=p%2Fw',
      [
        'http://tv.test:8080/xmltv.php?username=al&password=p%2Fw',
        'https://tv.test:8080/xmltv.php?username=al&password=p%2Fw',
        'http://tv.test/xmltv.php?username=al&password=p%2Fw',
        'https://tv.test/xmltv.php?username=al&password=p%2Fw',
      ],
      ['http://tv.test:8080/', 'al', 'p/w'],
    ],
    [
      'an Xtream account whose feed lives elsewhere: the account address after the feed forms',
      'http://guide.test/all.xml',
      [
        'http://guide.test/all.xml',
        'https://guide.test/all.xml',
        'http://tv.test/xmltv.php?username=al&password=pw',
        'https://tv.test/xmltv.php?username=al&password=pw',
      ],
      ['http://tv.test', 'al', 'pw'],
    ],
  ])('%s', (_, url, expected, xtream) => {
    expect(buildEpgUrlCandidates(url, ...(xtream ?? []))).toEqual(expected);
  });

  // An https address that carries credentials never becomes http: the walk
  // would send them in the clear, and then store the http form as working.
  it.each<[string, string, string[], string[]?]>([
    ['user info', 'https://al:pw@epg.test/g.xml', ['https://al:pw@epg.test/g.xml']],
    ['a password on port 80', 'https://epg.test:80/x.php?password=pw', ['https://epg.test:80/x.php?password=pw']],
    [
      'a token on a port',
      'https://epg.test:8443/g.xml?token=abc',
      ['https://epg.test:8443/g.xml?token=abc', 'https://epg.test/g.xml?token=abc'],
    ],
    [
      'an https Xtream account',
      'https://tv.test/xmltv.php?username=al&password=pw',
      ['https://tv.test/xmltv.php?username=al&password=pw'],
      ['https://tv.test/', 'al', 'pw'],
    ],
    ['an address that does not parse', 'https://al:pw@[bad/g.xml', ['https://al:pw@[bad/g.xml']],
  ])('never downgrades https carrying %s', (_, url, expected, xtream) => {
    expect(buildEpgUrlCandidates(url, ...(xtream ?? []))).toEqual(expected);
  });

  it.each([
    ['http://epg.test/g.xml', false],
    ['http://epg.test/g.xml?lang=en', false],
    ['http://al@epg.test/g.xml', true],
    ['http://epg.test/x.php?USERNAME=al', true],
    ['http://epg.test/x.php?api_key=k', true],
  ])('carriesCredentials(%s) is %s', (url, expected) => {
    expect(carriesCredentials(url)).toBe(expected);
  });
});
