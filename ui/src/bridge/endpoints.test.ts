import { afterEach, describe, expect, it } from 'vitest';
import { endpointFor, testEndpoint } from './endpoints';

const REAL = 'https://api.metadata.example/3';

function startedWith(metadata: Record<string, unknown> | undefined) {
  Object.defineProperty(window, '__SHELL_INTERNALS__', {
    value: { invoke: async () => null, transformCallback: () => 0, metadata },
    configurable: true,
  });
}

describe('endpointFor', () => {
  afterEach(() => {
    Reflect.deleteProperty(window, '__SHELL_INTERNALS__');
  });

  it('answers the test run’s base URL for a service it names, the real one for the rest', () => {
    startedWith({ testEndpoints: Object.freeze({ metadata: 'http://127.0.0.1:4100', tvmaze: 'http://127.0.0.1:4200' }) });
    expect(endpointFor('metadata', REAL)).toBe('http://127.0.0.1:4100');
    expect(testEndpoint('tvmaze')).toBe('http://127.0.0.1:4200');
    expect(endpointFor('subtitles', REAL)).toBe(REAL);
    expect(endpointFor('toString', REAL)).toBe(REAL);
  });

  it.each([
    ['no bridge', undefined],
    ['a bridge without endpoints', {}],
    ['an entry that is not a text', { testEndpoints: { metadata: 4100 } }],
  ])('keeps the real address with %s', (_, metadata) => {
    if (metadata !== undefined) startedWith(metadata);
    expect(endpointFor('metadata', REAL)).toBe(REAL);
    expect(testEndpoint('metadata')).toBeUndefined();
  });
});
