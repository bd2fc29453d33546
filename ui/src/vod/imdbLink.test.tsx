import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { invoke } from '../bridge';
import { ImdbLink, imdbTitleUrl } from './MovieDetail';

vi.mock('../bridge', () => ({ invoke: vi.fn(async () => null) }));
afterEach(cleanup);

describe('the IMDb link', () => {
  it.each([
    ['tt0113277', 'https://www.imdb.com/title/tt0113277/'],
    [' tt1 ', 'https://www.imdb.com/title/tt1/'],
    ['nm0000134', undefined],
    ['tt12/../../x', undefined],
    ['', undefined],
  ])('%j leads to %s', (id, url) => expect(imdbTitleUrl(id)).toBe(url));

  it('opens the title page in the system browser, and shows another value as text', () => {
    render(<ImdbLink id="tt0113277" />);
    const link = screen.getByRole('link', { name: 'tt0113277' });
    expect(fireEvent.click(link)).toBe(false);
    expect(invoke).toHaveBeenCalledWith('plugin:opener|open_url', { url: 'https://www.imdb.com/title/tt0113277/' });
    cleanup();
    render(<ImdbLink id="12345" />);
    expect(screen.queryByRole('link')).toBeNull();
    expect(screen.getByText('12345')).toBeTruthy();
  });
});
