// The rules that keep the playing row in view, on a synthetic list: 10 rows of
// 30 px in a list 90 px high (scroll positions 0 to 210).
import { beforeEach, describe, expect, it } from 'vitest';
import { freshKeepState, keepInView, noteScroll, type KeepState } from './keepInView';

const ROW = 30;
let list: HTMLElement;
let state: KeepState;

function makeList(count: number, height = 90) {
  list = document.createElement('div');
  for (let i = 0; i < count; i++) {
    const row = document.createElement('div');
    row.setAttribute('data-channel-id', `c${i}`);
    Object.defineProperty(row, 'offsetTop', { value: i * ROW });
    Object.defineProperty(row, 'offsetHeight', { value: ROW });
    list.append(row);
  }
  Object.defineProperty(list, 'clientHeight', { value: height });
  Object.defineProperty(list, 'scrollHeight', { value: count * ROW });
  let top = 0;
  Object.defineProperty(list, 'scrollTop', { get: () => top, set: (value: number) => (top = value) });
}

const userScrolls = (top: number) => {
  list.scrollTop = top;
  noteScroll(list, state);
};

beforeEach(() => {
  makeList(10);
  state = freshKeepState();
});

describe('keeping the playing row in view', () => {
  it.each([
    ['a middle row is centred', 'c5', 120],
    ['one of the last three rows goes to the bottom', 'c8', 210],
    ['the first row stays at the top', 'c0', 0],
  ])('%s', (_name, id, top) => {
    keepInView(list, state, id, 'shown');
    expect(list.scrollTop).toBe(top);
  });

  it('keeps the user\'s scroll, and counts no scroll the rules made (within 1 px)', () => {
    keepInView(list, state, 'c5', 'shown');
    list.scrollTop = 120.6;
    noteScroll(list, state);
    expect(state.userScrolled).toBe(false);
    userScrolls(30);
    keepInView(list, state, 'c5', 'shown');
    expect(list.scrollTop).toBe(30);
    keepInView(list, state, 'c5', 'rows');
    expect(list.scrollTop).toBe(30);
  });

  it('sends the last three rows to the bottom even after a user scroll', () => {
    userScrolls(30);
    keepInView(list, state, 'c9', 'rows');
    expect(list.scrollTop).toBe(210);
  });

  it('forgets the user\'s position on a channel change', () => {
    userScrolls(0);
    userScrolls(60);
    keepInView(list, state, 'c4', 'channel');
    expect(list.scrollTop).toBe(90);
    expect(state.userScrolled).toBe(false);
  });

  it('restores the user\'s position when the row is not listed', () => {
    userScrolls(150);
    list.scrollTop = 0;
    keepInView(list, state, 'elsewhere', 'rows');
    expect(list.scrollTop).toBe(150);
  });

  it('leaves a fully visible row alone and scrolls nothing in a short list', () => {
    list.scrollTop = 30;
    keepInView(list, state, 'c2', 'shown');
    expect(list.scrollTop).toBe(30);
    makeList(3);
    keepInView(list, state, 'c2', 'shown');
    expect(list.scrollTop).toBe(0);
  });
});
