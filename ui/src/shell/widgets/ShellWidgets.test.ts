// When the widget bar and the home screen show.
import { describe, expect, it } from 'vitest';
import { homeShows, widgetBarShows } from './ShellWidgets';

const live = { streamId: 'lena_100', name: 'Channel 100', live: true, idle: false, error: false };
const movie = { streamId: null, name: null, live: false, idle: false, error: false };
const nothing = { streamId: null, name: null, live: false, idle: true, error: false };

describe('the widget bar', () => {
  it.each([
    ['a live channel on "none" with the controls', {}, true],
    ['another view', { activeView: 'guide' }, false],
    ['hidden controls', { showControls: false }, false],
    ['a movie', { nowPlaying: movie }, false],
    ['picture-in-picture', { pictureInPicture: true }, false],
    ['the 2x2 layout', { layout: '2x2' }, false],
    ['the sbs layout', { layout: 'sbs' }, false],
  ])('%s', (_name, change, shows) => {
    expect(widgetBarShows({ activeView: 'none', showControls: true, nowPlaying: live, ...change })).toBe(shows);
  });
});

describe('the home screen', () => {
  it.each([
    ['nothing plays on "none"', 'none', nothing, true],
    ['a channel plays', 'none', live, false],
    ['an error shows', 'none', { ...nothing, error: true }, false],
    ['another view', 'movies', nothing, false],
  ])('%s', (_name, view, nowPlaying, shows) => {
    expect(homeShows(view, nowPlaying)).toBe(shows);
  });
});
