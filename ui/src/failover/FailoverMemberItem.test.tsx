import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import '../i18n/setup';
import { useRowReorder } from '../common/useRowReorder';
import { FailoverMemberItem } from './FailoverMemberItem';

afterEach(cleanup);

const START = [
  { stream_id: 'a', name: 'News One', stream_icon: 'https://127.0.0.1/broken.png', priority: 0 },
  { stream_id: 'b', name: 'News Two', stream_icon: null, priority: 1 },
  { stream_id: 'c', name: 'News Three', priority: 2 },
];

function Menu({ onSelect }: { onSelect(id: string): void }) {
  const [members, setMembers] = useState(START);
  const { rowProps } = useRowReorder(members, (next) => setMembers(next.map((m, priority) => ({ ...m, priority }))));
  return (
    <ul>
      {members.map((member, index) => (
        <FailoverMemberItem key={member.stream_id} member={member} isPlaying={member.stream_id === 'b'} isPrimary={member.priority === 0}
          sourceName={member.stream_id === 'c' ? 'Backup provider' : undefined} onSelect={onSelect} reorder={rowProps(index)} />
      ))}
    </ul>
  );
}

describe('FailoverMemberItem', () => {
  it('offers every channel but the playing one, with its place in the group', () => {
    const onSelect = vi.fn();
    render(<Menu onSelect={onSelect} />);
    const playing = screen.getByTitle('Currently playing');
    expect((playing as HTMLButtonElement).disabled).toBe(true);
    expect(playing.textContent).toContain('News TwoBackup 1');
    expect(screen.getByTitle('Switch to News One').textContent).toContain('News OnePrimary');
    expect(screen.getByTitle('Switch to News Three').textContent).toContain('News ThreeBackup providerBackup 2');
    fireEvent.click(screen.getByTitle('Switch to News Three'));
    fireEvent.click(playing);
    expect(onSelect.mock.calls).toEqual([['c']]);
  });

  it('shows the TV image when a logo fails, and moves a row with Alt+Up', () => {
    const { container } = render(<Menu onSelect={() => undefined} />);
    fireEvent.error(container.querySelector('img') as HTMLImageElement);
    expect(container.querySelectorAll('img')).toHaveLength(0);
    expect(container.querySelectorAll('svg')).toHaveLength(3);

    fireEvent.keyDown(container.querySelector('[data-stream-id="c"]') as HTMLElement, { key: 'ArrowUp', altKey: true });
    expect([...container.querySelectorAll('li')].map((li) => li.dataset.streamId)).toEqual(['a', 'c', 'b']);
    expect(screen.getByTitle('Switch to News Three').textContent).toContain('Backup 1');
    fireEvent.dragStart(container.querySelector('[data-stream-id="a"]') as HTMLElement);
    expect(container.querySelector('[data-stream-id="a"]')?.classList.contains('fco-item--dragging')).toBe(true);
  });
});
