// The pinned widgets and their order, in real page storage.
import { afterEach, describe, expect, it } from 'vitest';
import {
  moveWidget, orderedWidgetKeys, pinCustomGroup, readWidgetChoices, setFixedWidget, unpinCustomGroup,
} from './widgetChoices';

afterEach(() => window.localStorage.clear());

const keys = () => orderedWidgetKeys(readWidgetChoices());

describe('widget choices', () => {
  it.each([['10', true], ['true', true], ['5', true], ['3', false], [null, false]])('reads the recent widget stored as %s', (stored, on) => {
    if (stored !== null) window.localStorage.setItem('recentOverlayWidget', stored);
    expect(readWidgetChoices().recent).toBe(on);
  });

  it('shows groups in pinning order: B pinned before A comes first', () => {
    pinCustomGroup('B');
    pinCustomGroup('A');
    expect(keys()).toEqual(['custom-B', 'custom-A']);
  });

  it('puts keys missing from the stored order at the end, in the fixed order', () => {
    setFixedWidget('recent', true);
    setFixedWidget('favorites', true);
    setFixedWidget('whats-next', true);
    window.localStorage.setItem('widgetOrder', JSON.stringify(['whats-next']));
    expect(keys()).toEqual(['whats-next', 'recent', 'favorites']);
  });

  it('swaps with the neighbour and stores the whole list', () => {
    setFixedWidget('recent', true);
    setFixedWidget('favorites', true);
    pinCustomGroup('g1');
    moveWidget(keys(), 'recent', 1);
    expect(JSON.parse(window.localStorage.getItem('widgetOrder') ?? '')).toEqual(['favorites', 'recent', 'custom-g1']);
    expect(keys()).toEqual(['favorites', 'recent', 'custom-g1']);
    moveWidget(keys(), 'favorites', -1);
    expect(keys()).toEqual(['favorites', 'recent', 'custom-g1']);
  });

  it('deletes the keys of removed widgets, the group list with its last group', () => {
    setFixedWidget('favorites', true);
    setFixedWidget('favorites', false);
    expect(window.localStorage.getItem('favoritesOverlayWidget')).toBeNull();
    pinCustomGroup('g1');
    pinCustomGroup('g2');
    unpinCustomGroup('g1');
    expect(window.localStorage.getItem('customGroupWidgetIds')).toBe('["g2"]');
    unpinCustomGroup('g2');
    expect(window.localStorage.getItem('customGroupWidgetIds')).toBeNull();
  });

  it('reads unreadable lists as empty', () => {
    window.localStorage.setItem('customGroupWidgetIds', '{broken');
    window.localStorage.setItem('widgetOrder', '"recent"');
    expect(readWidgetChoices()).toMatchObject({ customGroupIds: [], order: [] });
  });
});
