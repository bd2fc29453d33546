import { afterEach, describe, expect, it } from 'vitest';
import { clickTarget } from './actions';
import { isFocusable } from './dom';

function element(html: string): HTMLElement {
  document.body.innerHTML = html;
  return document.body.firstElementChild as HTMLElement;
}

afterEach(() => {
  document.body.innerHTML = '';
});

describe('what select clicks', () => {
  it.each([
    ['a poster card itself, not the play button inside it', '<div class="media-card" role="button"><button class="media-card-play">play</button></div>', 'media-card'],
    ['a channel cell itself, not its star', '<div class="guide-channel-cell" role="button"><button class="favorite-btn">star</button></div>', 'guide-channel-cell'],
    ['a category row of a sortable sidebar: its category button', '<div class="sortable-sidebar-item"><button class="fav-btn">star</button><button class="category-item">News</button></div>', 'category-item'],
    ['a row holding buttons: the first that is no favourite', '<div class="row"><button aria-label="Add to Favorites">star</button><button class="open">Open</button></div>', 'open'],
    ['a plain box: its link', '<section class="box"><a class="go" href="#x">Go</a></section>', 'go'],
    ['a box with nothing inside to click: itself', '<section class="lonely">Text</section>', 'lonely'],
  ])('%s', (_, html, wanted) => {
    expect(clickTarget(element(html)).className).toBe(wanted);
  });
});

describe('what takes the ring at all', () => {
  it.each([
    ['<button>Go</button>', true],
    ['<button disabled>Go</button>', false],
    ['<button class="close">×</button>', false],
    ['<a>no link</a>', false],
    ['<a href="#x">link</a>', true],
    ['<input disabled />', false],
    ['<div tabindex="0">stop</div>', true],
    ['<div tabindex="-1">no stop</div>', false],
    ['<div role="button" aria-disabled="true">off</div>', false],
    ['<div class="sidebar-row">row</div>', true],
    ['<div class="plain">box</div>', false],
  ])('%s: %s', (html, wanted) => {
    expect(isFocusable(element(html))).toBe(wanted);
  });
});
